#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

class ResourceObject;

// What a web-service call reports; every operation is optional.
class OperationsManagerDelegate {
 public:
  virtual ~OperationsManagerDelegate() = default;
  virtual void communicationsError(const std::string& /*message*/) {}
  virtual void loadCompleteWithResponse_ofMethod(const nlohmann::json& /*response*/, const std::string& /*method*/) {}
  virtual void setData(const std::vector<std::shared_ptr<ResourceObject>>& /*records*/) {}
};
