#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "index/index_error.hpp"
#include "platform/io_error.hpp"

namespace vantry {

enum class RefusalReason { bad_request, too_many, other };

// The service's refusal of a feedback request; only the message is ever shown.
struct Refused {
    RefusalReason reason = RefusalReason::other;
    std::string message;
};

// The program's one error type. Its message() is the text the user reads.
class Error {
public:
    struct Unreachable { std::string why; };
    struct BadAnswer { std::string what; };
    struct SetUp { std::string what; };
    struct BadIndex { IndexError error; };
    struct Io { IoError error; std::string context; };
    struct NoProduct { std::string asked; };
    struct Custom { std::string text; };
    struct Archive { std::string what; };
    struct NoIndex {};
    struct NoFormats {};
    using Variant = std::variant<Unreachable, BadAnswer, SetUp, BadIndex, Io, Refused, NoProduct,
                                 Custom, Archive, NoIndex, NoFormats>;

    // Implicit from any one variant, so `return Error::X{...}` style code reads naturally.
    template <class V>
        requires std::is_constructible_v<Variant, V&&>
    Error(V&& v) : v_(std::forward<V>(v)) {}  // NOLINT(google-explicit-constructor)

    static Error unreachable(std::string why) { return Error(Unreachable{std::move(why)}); }
    static Error bad_answer(std::string what) { return Error(BadAnswer{std::move(what)}); }
    static Error set_up(std::string what) { return Error(SetUp{std::move(what)}); }
    static Error bad_index(IndexError e) { return Error(BadIndex{std::move(e)}); }
    static Error io(IoError e, std::string context) { return Error(Io{std::move(e), std::move(context)}); }
    static Error refused(Refused r) { return Error(Variant{std::move(r)}); }
    static Error no_product(std::string asked) { return Error(NoProduct{std::move(asked)}); }
    static Error custom(std::string text) { return Error(Custom{std::move(text)}); }
    static Error archive(std::string what) { return Error(Archive{std::move(what)}); }
    static Error no_index() { return Error(NoIndex{}); }
    static Error no_formats() { return Error(NoFormats{}); }

    std::string message() const;

    template <class V>
    bool is() const { return std::holds_alternative<V>(v_); }
    template <class V>
    const V* get() const { return std::get_if<V>(&v_); }
    const Variant& variant() const { return v_; }

private:
    Variant v_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

// Shorthand for returning an error from a function that returns Result<T>.
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace vantry
