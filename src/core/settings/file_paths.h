#pragma once
// Where the program keeps its files: lasting data under the per-user application-data
// folder, caches under the per-user cache folder. Set once during start-up; reading a
// folder before then throws std::logic_error.

#include <QString>

namespace qm::core {

class FilePaths {
public:
    // Sets the folders and creates the missing ones. Throws std::runtime_error when a folder
    // cannot be made.
    static void init();
    static QString appDataRootPath();
    static QString databaseFolderPath();
    static QString printerTemplateFolderPath();
    // The application-data folder itself: "fonts" and "template" lie directly in it.
    static QString fontDownloadFolderPath();
    static bool isInitialized();
    static void reset();  // tests
};

class CacheFilePaths {
public:
    static void init();
    static QString cacheRootDirectoryPath();
    static QString printPreviewCacheDirectoryPath();
    static QString apiDataCacheDirectoryPath();
    static QString tempFileCacheDirectoryPath();
    static bool isInitialized();
    static void reset();  // tests
    // The per-user folder the cache root lies in.
    static QString platformCacheBase();
};

}  // namespace qm::core
