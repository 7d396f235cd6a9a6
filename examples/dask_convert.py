#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Converts a tree of documents with textweave on a Dask cluster, the same
code on one machine or on many.

    python3 dask_convert.py SRC DST [--scheduler ADDRESS] [--workers N]

Every SRC/.../NAME.txt becomes DST/.../NAME.html. Without --scheduler it
starts a LocalCluster of N worker processes on this machine (the cores by
default); with it, it uses the cluster whose scheduler listens at ADDRESS
(tcp://host:8786), whose workers must have textweave installed and see SRC
and DST at the same paths, as on a shared file system.

Each page is written whole: to a temporary name beside it, then renamed
over its name, so that a worker lost in the middle of a task leaves no half
page, and the scheduler can run the task again on another worker. The
documents go to the workers in batches, as one task per document would cost
the scheduler more than the conversion.

Needs Dask's distributed scheduler (Debian: python3-distributed) and the
textweave package.
"""
import argparse
import os
import sys
import time
import uuid

import dask.bag
from dask.distributed import Client, LocalCluster

import textweave

SUFFIX = ".txt"


def documents(src):
    """The documents under src, as paths relative to it, in order."""
    found = []
    for folder, subfolders, names in os.walk(src):
        subfolders.sort()
        found.extend(os.path.relpath(os.path.join(folder, name), src) for name in sorted(names)
                     if name.endswith(SUFFIX))
    return found


def convert_one(relative, src, dst):
    """Converts one document into its page, written whole; returns 1."""
    target = os.path.join(dst, relative[: -len(SUFFIX)] + ".html")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    temporary = f"{target}.{uuid.uuid4().hex}.part"
    try:
        textweave.convert(os.path.join(src, relative), temporary)
        os.replace(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise
    return 1


def main():
    parser = argparse.ArgumentParser(description="Converts a tree of documents with textweave on a Dask cluster.")
    parser.add_argument("src", help="folder of the documents, NAME.txt")
    parser.add_argument("dst", help="folder for the pages, NAME.html")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="the scheduler of a running cluster")
    parser.add_argument("--workers", type=int, default=os.cpu_count(),
                        help="worker processes of the local cluster (default: the cores)")
    parser.add_argument("--batch", type=int, default=200, help="documents per task (default: 200)")
    args = parser.parse_args()

    relatives = documents(args.src)
    if not relatives:
        sys.exit(f"dask_convert: no *{SUFFIX} in {args.src}")
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    with client:
        start = time.perf_counter()
        bag = dask.bag.from_sequence(relatives, partition_size=args.batch)
        converted = bag.map(convert_one, os.path.abspath(args.src), os.path.abspath(args.dst)).sum()
        count = converted.compute(retries=2)
        seconds = time.perf_counter() - start
        workers = len(client.scheduler_info()["workers"])
    print(f"dask_convert: {count} documents in {seconds:.2f} s with {workers} workers "
          f"({seconds / count * 1e6:.0f} µs a document)")


if __name__ == "__main__":
    main()
