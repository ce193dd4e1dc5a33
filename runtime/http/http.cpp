/*
 * Converts text for addresses, form bodies and HTML, and fetches pictures. The two percent
 * encoders share one loop and differ in a single kept character; formEncode() builds on them, and
 * formDecode() splits a body before unescaping its pieces. loadPicture() wraps a plain get so that
 * an undecodable answer reaches the same failure callback as a failed request.
 */
#include "runtime/http/http.h"

#include <utility>

namespace rt {
namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string encodeExcept(std::string_view text, char keep) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Unsigned, so that bytes from 0x80 up give table indexes 0 to 15: the UTF-8 bytes C3 A9 become
  // "%C3%A9".
  for (unsigned char c : text) {
    // A keep of '\0' means no extra character, so a zero byte in the text is still encoded, as
    // "%00".
    if (isUnreserved(c) || (keep != '\0' && c == static_cast<unsigned char>(keep))) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "+" is a blank in form encoding; a "%" not followed by two hex digits stands for itself.
std::string formUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter A; a cut-off "%4" at the end fails the length test
      // above and is copied as it is.
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string percentEncode(std::string_view text) { return encodeExcept(text, '\0'); }

std::string percentEncodePath(std::string_view text) { return encodeExcept(text, '/'); }

// Works in one pass over the input, so the "&" of a reference it has just written is not escaped
// again.
std::string escapeHtml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string formEncode(const FormFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    // Even a pair with empty name and value adds "=", so the body is empty only before the first
    // pair.
    if (!body.empty()) body += '&';
    body += percentEncode(name);
    body += '=';
    body += percentEncode(value);
  }
  return body;
}

FormFields formDecode(std::string_view body) {
  FormFields fields;
  while (!body.empty()) {
    std::size_t end = body.find('&');
    std::string_view pair = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view{} : body.substr(end + 1);
    // Doubled or trailing separators yield no field: "a=1&&b" gives a with "1" and b with an empty
    // value.
    if (pair.empty()) continue;
    // Only the first "=" separates, so "a=b=c" is the name a with the value "b=c".
    std::size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    // Unescaping comes after the splitting, so an encoded "%26" or "%3D" ends up as text and
    // cannot act as a separator.
    fields.emplace_back(formUnescape(name), formUnescape(value));
  }
  return fields;
}

// The decoder is captured by reference and must outlive the request. onFailure is needed twice, so
// the lambda takes a copy before the original is moved into the callbacks below.
HttpRequest loadPicture(Http& http, const PictureDecoder& decoder, const std::string& url,
                        std::function<void(PicturePtr)> onPicture,
                        std::function<void(const HttpFailure&)> onFailure) {
  HttpCallbacks callbacks;
  callbacks.onComplete = [&decoder, onPicture = std::move(onPicture),
                          onFailure](const HttpResponse& response) {
    PicturePtr picture = decoder.decode(response.body);
    if (picture) {
      if (onPicture) onPicture(std::move(picture));
    } else if (onFailure) {
      // Keeps the answer's own status, so a failure here can carry a 200.
      onFailure(HttpFailure{response.status, "the answer is no picture"});
    }
  };
  callbacks.onFailure = std::move(onFailure);
  callbacks.maxBytes = kPictureAnswerLimit;
  return http.get(url, std::move(callbacks));
}

}  // namespace rt
