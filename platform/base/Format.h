#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace base {

namespace format_detail {

// Every argument is reduced to one of these before formatting, so the
// formatter knows each argument's kind at run time and can refuse a
// conversion that does not fit instead of reading the wrong bytes.
struct NullArg {};
struct SignedArg {
  int64_t value;
  uint8_t bytes;  // size of the caller's type; decides the width of %x, %u
};
struct UnsignedArg {
  uint64_t value;
  uint8_t bytes;
};
using FormatArg = std::variant<NullArg, SignedArg, UnsignedArg, double, std::string_view>;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsSmartPointer : std::false_type {};
template <typename T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <typename T, typename D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};

template <typename T>
inline constexpr bool kNoTextFor = false;

// Text arguments are borrowed, not copied: they outlive the call.
template <typename T>
FormatArg makeArg(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return UnsignedArg{value ? 1u : 0u, sizeof(int)};
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return NullArg{};
  } else if constexpr (std::is_enum_v<T>) {
    return makeArg(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return SignedArg{static_cast<int64_t>(value), sizeof(T)};
  } else if constexpr (std::is_integral_v<T>) {
    return UnsignedArg{static_cast<uint64_t>(value), sizeof(T)};
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
    // A char buffer need not be terminated within its bounds.
    return std::string_view(value, strnlen(value, std::extent_v<T>));
  } else if constexpr (std::is_convertible_v<const T&, const char*>) {
    const char* text = value;
    return text ? FormatArg(std::string_view(text)) : FormatArg(NullArg{});
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string_view(value);
  } else if constexpr (IsOptional<T>::value || IsSmartPointer<T>::value) {
    return value ? makeArg(*value) : FormatArg(NullArg{});
  } else {
    static_assert(kNoTextFor<T>, "stringWithFormat cannot print this argument type");
  }
}

std::string formatArgs(const char* format, std::span<const FormatArg> args);

}  // namespace format_detail

// printf-style formatting with the arguments' types checked at run time.
//
// Conversions: d i u x X o c s f F e E g G a A, %% and %@. Flags (- + space
// # 0 '), width, precision and the length modifiers hh h l ll q z j t L are
// accepted; "%2$s" picks an argument by position. A length modifier narrows
// an integer the way C does ("%hhd" of 300 is 44); without one an integer is
// printed at its own type's width (at least int's), so "%d" of a 64-bit
// value prints all of it and "%x" of -1 prints "ffffffff".
//
// %@ prints any argument as text: strings as they are, numbers as decimal
// text, and a null pointer, nullptr, empty optional or null smart pointer as
// "(null)". %s takes strings (and the null ones) only.
//
// Numbers always use the C locale (decimal point '.'), whatever the process
// or thread locale is.
//
// A conversion that cannot be done (unknown letter, missing argument, an
// argument of the wrong kind such as a string for %d) is copied into the
// result as written, e.g. "%d", and logged; it never crashes.
template <typename... Args>
std::string stringWithFormat(const char* format, const Args&... args) {
  const std::array<format_detail::FormatArg, sizeof...(Args)> list{format_detail::makeArg(args)...};
  return format_detail::formatArgs(format, list);
}

}  // namespace base
