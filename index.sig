{
  "key": "bHDBV9jHgHocfI1LVlUBwN4CBJdjnDDzRvwSjD1gH7Q=",
  "signature": "0AHjq4rs+cMr/1i83g9dJLvLk9uwyyLUI2c9DnxRWA7PsnPcQAErRaWUTnDpDMjW7UQUFNML6S0ub+cp2+GJBA=="
}
