// Http whose requests wait until release(): the real one is made then and given the waiting
// requests in the order they were issued. A program starts its network after its first frame
// this way without changing what it asks for or when its callbacks can run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/http/http.h"

namespace rt {

class HeldHttp : public Http {
 public:
  explicit HeldHttp(std::function<std::unique_ptr<Http>()> makeHttp);
  ~HeldHttp() override;
  // Makes the real Http and issues what waits on it; later calls do nothing.
  void release();
  bool released() const { return http_ != nullptr; }

  [[nodiscard]] HttpRequest get(const std::string& url, HttpCallbacks callbacks) override;
  [[nodiscard]] HttpRequest post(const std::string& url, const FormFields& fields,
                                 HttpCallbacks callbacks) override;
  [[nodiscard]] HttpRequest stream(const std::string& url, StreamCallbacks callbacks) override;
  void poll() override;

  struct Waiting;

 private:
  HttpRequest hold(std::function<HttpRequest(Http&)> issue);

  std::function<std::unique_ptr<Http>()> makeHttp_;
  std::vector<std::shared_ptr<Waiting>> waiting_;
  std::unique_ptr<Http> http_;
};

}  // namespace rt
