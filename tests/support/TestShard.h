#pragma once

// A slow data-driven test split into several CTest tests (kv_shard_test in
// cmake/KvHelpers.cmake): KV_TEST_SHARD=k/n makes this run take rows
// k, k+n, k+2n, … (counted from 1) of each function that asks. Without it,
// or with a value that is not k/n, every row runs.
#include <QByteArray>

namespace testshard {

inline bool takesRow(int row)
{
    const QByteArray given = qgetenv("KV_TEST_SHARD");
    const qsizetype slash = given.indexOf('/');
    if (slash < 0)
        return true;
    bool okShard = false;
    bool okCount = false;
    const int shard = given.left(slash).toInt(&okShard);
    const int count = given.mid(slash + 1).toInt(&okCount);
    if (!okShard || !okCount || count < 1 || shard < 1 || shard > count)
        return true;
    return row % count == shard - 1;
}

} // namespace testshard
