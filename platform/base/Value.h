#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace base {

// A point in time as seconds since 2001-01-01 00:00:00 UTC, the epoch that
// property lists use. A distinct type so that a date never mixes with a real.
struct Date {
  // Seconds between 1970-01-01 and 2001-01-01.
  static constexpr double kUnixEpochOffset = 978307200.0;

  double secondsSince2001 = 0;

  static Date fromUnixSeconds(double seconds) { return Date{seconds - kUnixEpochOffset}; }
  double unixSeconds() const { return secondsSince2001 + kUnixEpochOffset; }
  bool operator==(const Date&) const = default;
};

// One property-list value: null, bool, integer, real, string, data, date,
// array or dictionary. Arrays and dictionaries hold Values, so a Value is a
// whole tree; copies are deep.
class Value {
 public:
  enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

  using Data = std::vector<std::uint8_t>;
  using Array = std::vector<Value>;
  using Dictionary = std::map<std::string, Value>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  // Every integer type except bool and the character types becomes an
  // Integer; unsigned values above INT64_MAX wrap.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
           !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>) Value(T i)
      : v_(static_cast<std::int64_t>(i)) {}
  template <std::floating_point T>
  Value(T d) : v_(static_cast<double>(d)) {}
  // Without this overload a string literal would convert to bool.
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(Data d) : v_(std::move(d)) {}
  Value(base::Date d) : v_(d) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Dictionary d) : v_(std::move(d)) {}

  Type type() const { return static_cast<Type>(v_.index()); }
  static const char* typeName(Type type);

  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isReal() const { return type() == Type::Real; }
  bool isString() const { return type() == Type::String; }
  bool isData() const { return type() == Type::Data; }
  bool isDate() const { return type() == Type::Date; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }

  // Each accessor answers only for its own type: an Integer has no
  // asReal(). Coercions between types belong to the callers that want them.
  std::optional<bool> asBool() const { return get<bool>(); }
  std::optional<std::int64_t> asInteger() const { return get<std::int64_t>(); }
  std::optional<double> asReal() const { return get<double>(); }
  std::optional<base::Date> asDate() const { return get<base::Date>(); }
  const std::string* asString() const { return std::get_if<std::string>(&v_); }
  const Data* asData() const { return std::get_if<Data>(&v_); }
  const Array* asArray() const { return std::get_if<Array>(&v_); }
  Array* asArray() { return std::get_if<Array>(&v_); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
  Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }

  // The entry under key when this is a dictionary that has it.
  const Value* find(const std::string& key) const;

  // Same type and same contents; an Integer 1 differs from a Real 1.0.
  bool operator==(const Value& other) const { return v_ == other.v_; }

 private:
  template <typename T>
  std::optional<T> get() const {
    if (const T* p = std::get_if<T>(&v_)) return *p;
    return std::nullopt;
  }

  // The order of the alternatives matches Type.
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, base::Date, Array, Dictionary> v_;
};

}  // namespace base
