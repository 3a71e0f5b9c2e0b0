{
  "key": "bHDBV9jHgHocfI1LVlUBwN4CBJdjnDDzRvwSjD1gH7Q=",
  "signature": "V3e5jBu1YFsBWBHTctgJsfNGpNkhW7q/vDHkMfIyWC23vcS6GXr9Gn5hqxwXjbE5zr7hD+1D6F5bHV1raNENAA=="
}
