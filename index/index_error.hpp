#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantry {

// Why a product index was refused. message() is shown unchanged by Error::BadIndex.
class IndexError {
public:
    struct SignatureUnreadable { std::string why; };
    struct UntrustedKey {};
    struct SignatureMismatch {};
    struct Unreadable { std::string why; };
    struct WrongFormat { std::uint32_t format; };
    struct Older { std::uint64_t sequence; std::uint64_t last_accepted; };
    struct Invalid { std::string why; };
    using Variant = std::variant<SignatureUnreadable, UntrustedKey, SignatureMismatch, Unreadable,
                                 WrongFormat, Older, Invalid>;

    // Implicit from any one variant, so `return IndexError::X{...}` style code reads naturally.
    template <class V>
        requires std::is_constructible_v<Variant, V&&>
    IndexError(V&& v) : v_(std::forward<V>(v)) {}  // NOLINT(google-explicit-constructor)

    std::string message() const;

    template <class V>
    bool is() const { return std::holds_alternative<V>(v_); }
    template <class V>
    const V* get() const { return std::get_if<V>(&v_); }
    const Variant& variant() const { return v_; }

private:
    Variant v_;
};

}  // namespace vantry
