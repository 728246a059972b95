// The web's fetcher of assets that come after start (FetchFilesWeb.cpp; the web only).
#pragma once

#include <string>
#include <vector>

namespace eng {

// Fetches each asset path from `baseUrl` + path into the asset root, all requests at once, and
// lets the files through ArrivingFiles in this order. A file that cannot be fetched (no network,
// not found) is reported once and let through missing.
void fetchFiles(const std::string& baseUrl, const std::vector<std::string>& assetPaths);

}  // namespace eng
