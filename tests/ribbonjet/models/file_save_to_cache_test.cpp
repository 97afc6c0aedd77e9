/*
 * Drives the cache save through three writers in turn: an empty one, one that records its
 * arguments and one that throws, and checks what the awaited task holds each time. The writer is
 * installed through static calls and stays until the next install, so each step sets its own
 * before saving, and the last line clears it so that later tests don't inherit it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ribbonjet/models/file_save_to_cache_ext.h"
#include "support/await_task.h"

using namespace rj::models;

namespace {
// Both pointers are written from inside the coroutine, so their targets must outlive the task; the
// test awaits it while they are still in scope.
QCoro::Task<QString> recordingWriter(QByteArray bytes, QString extension, QByteArray* seenBytes,
                                     QString* seenExtension) {
    *seenBytes = bytes;
    *seenExtension = extension;
    co_return QStringLiteral("/cache/tempFiles/x.") + extension;
}

QCoro::Task<QString> failingWriter(QByteArray, QString) {
    throw std::runtime_error("disk full");
    // Not reached, but it makes the function a coroutine, so the throw is kept in the task instead
    // of leaving the call.
    co_return QString();
}
}  // namespace

TEST(FileSaveToCacheTest, TheProgramsWriterDoesTheWork) {
    FileSaveToCacheExt::installCacheFileWriter({});
    EXPECT_FALSE(FileSaveToCacheExt::hasCacheFileWriter());
    auto none = qm::test::awaitTask(
        FileSaveToCacheExt::saveToCacheFile(QByteArray("PNG"), QStringLiteral("png")));
    // A save without a writer reports a logic_error through the task.
    EXPECT_TRUE(none.errorAs<std::logic_error>().has_value());

    QByteArray bytes;
    QString extension;
    FileSaveToCacheExt::installCacheFileWriter([&](QByteArray b, QString e) {
        return recordingWriter(std::move(b), std::move(e), &bytes, &extension);
    });
    auto saved = qm::test::awaitTask(
        FileSaveToCacheExt::saveToCacheFile(QByteArray("PNG"), QStringLiteral("png")));
    ASSERT_TRUE(saved.value.has_value());
    EXPECT_EQ(*saved.value, QStringLiteral("/cache/tempFiles/x.png"));
    EXPECT_EQ(bytes, QByteArray("PNG"));

    FileSaveToCacheExt::installCacheFileWriter(failingWriter);
    auto failed = qm::test::awaitTask(
        FileSaveToCacheExt::saveToCacheFile(QByteArray("PNG"), QStringLiteral("png")));
    ASSERT_TRUE(failed.errorAs<std::runtime_error>().has_value());
    EXPECT_STREQ(failed.errorAs<std::runtime_error>()->what(), "disk full");
    FileSaveToCacheExt::installCacheFileWriter({});
}
