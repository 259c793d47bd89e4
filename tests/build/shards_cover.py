#!/usr/bin/env python3
"""A test split by kv_shard_test runs each of its rows in exactly one shard:
the data tags of the shards KV_TEST_SHARD=1/n … n/n, taken together, are
those of the whole test, none twice.

usage: shards_cover.py <test program> <shard count>"""
import collections
import os
import subprocess
import sys


def tags(program, shard):
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen')
    env.pop('KV_TEST_SHARD', None)
    if shard:
        env['KV_TEST_SHARD'] = shard
    out = subprocess.run([program, '-datatags'], env=env, capture_output=True, text=True, timeout=300)
    if out.returncode != 0:
        sys.exit('%s -datatags (KV_TEST_SHARD=%s) failed (%d):\n%s' % (program, shard, out.returncode, out.stderr))
    return collections.Counter(line for line in out.stdout.splitlines() if line.strip())


def main():
    program, count = sys.argv[1], int(sys.argv[2])
    whole = tags(program, None)
    together = collections.Counter()
    for k in range(1, count + 1):
        part = tags(program, '%d/%d' % (k, count))
        if not part:
            sys.exit('shard %d/%d has no rows' % (k, count))
        together += part
    missing = whole - together
    twice = together - whole
    for line in sorted(missing):
        print('in no shard: ' + line)
    for line in sorted(twice):
        print('in more than one shard: ' + line)
    if missing or twice:
        sys.exit(1)
    print('%d rows over %d shards' % (sum(whole.values()), count))


if __name__ == '__main__':
    main()
