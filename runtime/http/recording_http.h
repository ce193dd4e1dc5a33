// An Http that notes every request it passes on (method, address, form-encoded body), for the
// scripted runs' `requests` query.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/http/http.h"

namespace rt {

struct IssuedRequest {
  std::string method;  // "GET", "POST" or "STREAM"
  std::string url;
  std::string body;  // form-encoded, POST only
};

class RecordingHttp : public Http {
 public:
  explicit RecordingHttp(std::unique_ptr<Http> inner) : inner_(std::move(inner)) {}

  HttpRequest get(const std::string& url, HttpCallbacks callbacks) override {
    issued_.push_back({"GET", url, ""});
    return inner_->get(url, std::move(callbacks));
  }
  HttpRequest post(const std::string& url, const FormFields& fields,
                   HttpCallbacks callbacks) override {
    issued_.push_back({"POST", url, formEncode(fields)});
    return inner_->post(url, fields, std::move(callbacks));
  }
  HttpRequest stream(const std::string& url, StreamCallbacks callbacks) override {
    issued_.push_back({"STREAM", url, ""});
    return inner_->stream(url, std::move(callbacks));
  }
  void poll() override { inner_->poll(); }

  const std::vector<IssuedRequest>& issued() const { return issued_; }

 private:
  std::unique_ptr<Http> inner_;
  std::vector<IssuedRequest> issued_;
};

}  // namespace rt
