#include "platform/base/Value.h"

#include <gtest/gtest.h>
#include "tests/platform/base/ValuePrinter.h"

using base::Value;
using Type = base::Value::Type;

TEST(Value, EachConstructorMakesItsOwnType) {
  const std::string text = "abc";
  const struct {
    Value value;
    Type type;
  } cases[] = {
      {Value(), Type::Null},
      {Value(nullptr), Type::Null},
      {Value("literal"), Type::String},  // not bool, although a pointer converts to bool
      {Value(text), Type::String},
      {Value(std::string_view(text)), Type::String},
      {Value(true), Type::Bool},
      {Value(42), Type::Integer},
      {Value(42u), Type::Integer},
      {Value(std::int64_t{-1} << 40), Type::Integer},
      {Value(short{3}), Type::Integer},
      {Value(1.5), Type::Real},
      {Value(1.5f), Type::Real},
      {Value(Value::Data{1, 2}), Type::Data},
      {Value(base::Date{3.5}), Type::Date},
      {Value(Value::Array{}), Type::Array},
      {Value(Value::Dictionary{}), Type::Dictionary},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.type(), c.type) << Value::typeName(c.value.type());
  EXPECT_EQ(*Value("literal").asString(), "literal");
  EXPECT_EQ(Value(42u).asInteger(), 42);
}

TEST(Value, AccessorsAnswerOnlyForTheirOwnType) {
  EXPECT_EQ(Value(1).asReal(), std::nullopt);
  EXPECT_EQ(Value(1.0).asInteger(), std::nullopt);
  EXPECT_EQ(Value(true).asInteger(), std::nullopt);
  EXPECT_EQ(Value(1).asBool(), std::nullopt);
  EXPECT_EQ(Value("1").asInteger(), std::nullopt);
  EXPECT_EQ(Value(1).asString(), nullptr);
  EXPECT_EQ(Value(base::Date{1}).asReal(), std::nullopt);
  EXPECT_EQ(Value(Value::Array{}).asDictionary(), nullptr);
  EXPECT_EQ(Value().find("a"), nullptr);

  EXPECT_EQ(Value(base::Date{2.5}).asDate(), base::Date{2.5});
  EXPECT_EQ(Value(-7).asInteger(), -7);
}

TEST(Value, EqualityComparesTypeAndDeepContents) {
  auto tree = [](int leaf) {
    return Value(Value::Dictionary{{"list", Value::Array{1, "two", Value::Dictionary{{"leaf", leaf}}}}});
  };
  EXPECT_EQ(tree(3), tree(3));
  EXPECT_NE(tree(3), tree(4));
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value(1), Value(true));
  EXPECT_NE(Value(0), Value());
  EXPECT_NE(Value(base::Date{1}), Value(1.0));
  EXPECT_NE(Value(Value::Data{'a'}), Value("a"));
}

TEST(Value, CopiesAreIndependentAndFindLooksUpDictionaryEntries) {
  Value original(Value::Dictionary{{"list", Value::Array{1, 2}}});
  Value copy = original;
  copy.asDictionary()->at("list").asArray()->push_back(3);
  EXPECT_EQ(original.find("list")->asArray()->size(), 2u);
  EXPECT_EQ(copy.find("list")->asArray()->size(), 3u);
  EXPECT_EQ(original.find("missing"), nullptr);
}

TEST(Value, DatesConvertToAndFromUnixTime) {
  EXPECT_EQ(base::Date::fromUnixSeconds(978307200.0).secondsSince2001, 0.0);
  EXPECT_EQ(base::Date{86400.5}.unixSeconds(), 978393600.5);
}
