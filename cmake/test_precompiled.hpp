// Part of the test programs' precompiled header (after GoogleTest and JSON). Test sources compare
// and convert JSON values everywhere (EXPECT_EQ of two values alone took about a second of a unit);
// the header instantiates the common forms once, so a unit that uses them finds them made. Never
// called.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velkor_test_pch {
inline void json_forms(nlohmann::json& j, const nlohmann::json& c) {
  std::string s = j.get<std::string>();
  s = c.value("k", std::string());
  s = c.value("k", "");
  int i = j.get<int>();
  i = c.value("k", 0);
  double d = j.get<double>();
  d = c.value("k", 0.0);
  bool b = j.get<bool>();
  b = c.value("k", false);
  auto i64 = j.get<std::int64_t>();
  auto u64 = j.get<std::uint64_t>();
  auto z = j.get<std::size_t>();
  auto texts = j.get<std::vector<std::string>>();
  auto ints = j.get<std::vector<int>>();
  auto values = j.get<std::vector<nlohmann::json>>();
  (void)i64, (void)u64, (void)texts, (void)ints, (void)values;
  j = "x";
  j = std::string("x");
  j = 1;
  j = 1.0;
  j = true;
  j = nullptr;
  j = std::int64_t{1};
  j = std::size_t{1};
  j = std::vector<std::string>{};
  j = std::vector<int>{};
  j = nlohmann::json::array();
  j = nlohmann::json::object();
  j["k"] = "x";
  j["k"] = 1;
  j["k"] = 1.0;
  j["k"] = true;
  j["k"] = std::string();
  j["k"] = c;
  j.push_back(c);
  j.push_back("x");
  j.push_back(1);
  j = nlohmann::json{{"a", 1}, {"b", "x"}, {"c", true}, {"d", 1.5}};
  b = j == c || j != c || j == "x" || j == 1 || j == 1.0 || j == true || j == std::string("x");
  b = b || c["k"] == "x" || c.at("k") == 1 || c.contains("k") || c.is_object();
  s = c.dump();
  s = c.dump(2);
  j = nlohmann::json::parse(s);
  j = nlohmann::json::parse(s, nullptr, false);
  for (auto& [key, value] : c.items()) {
    (void)key, (void)value;
  }
  for (const auto& e : c) {
    (void)e;
  }
  EXPECT_EQ(j, c);
  EXPECT_EQ(j["k"], "x");
  EXPECT_EQ(j["k"], 1);
  EXPECT_EQ(j["k"], true);
  EXPECT_EQ(j["k"], 1.0);
  EXPECT_EQ(j["k"].get<std::string>(), "x");
  EXPECT_EQ(j["k"].get<int>(), 1);
  EXPECT_EQ(j.size(), 1u);
  EXPECT_TRUE(j.contains("k"));
  EXPECT_FALSE(j.is_null());
  EXPECT_EQ(s, "x");
  EXPECT_EQ(s, std::string("x"));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(z, 1u);
  EXPECT_TRUE(b);
  EXPECT_DOUBLE_EQ(d, 1.0);
}
}  // namespace velkor_test_pch
