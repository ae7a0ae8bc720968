#pragma once
// What the log view shows until the first log line: what will be served where, and how to
// start or serve something else.

#include <QString>
#include <cstdint>
#include <optional>

namespace orvane {

struct PlaceholderFacts {
    std::optional<QString> rootFolder;  // the folder served at "/", if any
    bool rootFolderExists = false;
    uint16_t port = 0;  // 0: a free port chosen at each start
    QString url;        // the first address a person would type, when the port is known
};

QString PlaceholderText(const PlaceholderFacts& facts);

}  // namespace orvane
