#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One-way storage form of passcodes and passwords: an Argon2id hash text
// ("$argon2id$v=19$m=...") that carries its own salt and cost, so a stored
// value never reveals the secret.
class PasswordHash {
 public:
  PasswordHash() = delete;

  // The hash text of secret; nullopt only when the hashing itself failed
  // (out of memory).
  static std::optional<std::string> hash(std::string_view secret);

  // True when stored is a hash text of this kind rather than a plain value
  // left by an older version of the program.
  static bool isHash(std::string_view stored);

  // Whether secret is what stored holds. A hash text is checked by
  // recomputing it; any other stored text is a legacy plain value and is
  // compared in constant time.
  static bool matches(std::string_view stored, std::string_view secret);

  // Cost of new hashes. The defaults are the interactive limits; tests that
  // hash many times lower them. Existing hashes keep their own cost.
  struct Cost {
    std::uint64_t operations;
    std::size_t memoryBytes;
  };
  static Cost interactiveCost();
  static Cost cost();
  static void setCost(Cost cost);
};
