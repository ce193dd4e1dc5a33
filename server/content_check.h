// The check of a content folder before it is published: the layout that tonvika-server and the
// nginx configuration serve (dados/ with the JSON lists, mobile/ with the pictures and audios),
// read as the app reads it.
#pragma once

#include <string>
#include <vector>

namespace tonvika::server {

struct ContentReport {
  std::vector<std::string> problems;  // one line each: "dados/videos.json: record 3: ..."
  int lists = 0;                      // lists read (a keyed file's entries count one each)
  int pictures = 0;                   // distinct pictures checked
  int audios = 0;                     // distinct MP3s checked
};

// Every JSON list well-formed and of its shape (an array of records, or an object of such
// arrays under the keys the app asks with), each record's fields texts, each answer within the
// app's caps (its size and number of records); every picture and MP3 a record names is a
// plain file in its folder (no link, no "." or ".." segment) that the app's own decoders take,
// within their caps.
ContentReport checkContent(const std::string& root);

}  // namespace tonvika::server
