#!/usr/bin/python3
# Times two commands taking turns run by run, so that whatever changes on the machine during
# the round (other load, the page cache, writeback of earlier outputs) falls on both alike,
# and prints the medians of each one's wall and processor (user + system) seconds and their
# ratios. Each run's processor time is the child's own, from wait4.
# Usage: alternate.py NAME RUNS WARMUP -- COMMAND_A... -- COMMAND_B...
import os, statistics, subprocess, sys, time


def run(command):
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("alternate.py: %s failed (status %d)" % (command[0], status))
    return wall, usage.ru_utime + usage.ru_stime


def main():
    name, runs, warmup = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rest = sys.argv[4:]
    if rest.count("--") != 2 or rest[0] != "--":
        sys.exit("usage: alternate.py NAME RUNS WARMUP -- COMMAND_A... -- COMMAND_B...")
    split = rest.index("--", 1)
    commands = (rest[1:split], rest[split + 1:])
    times = ([], [])
    for i in range(warmup + runs):
        # Each takes the first turn in every other pair.
        order = (0, 1) if i % 2 == 0 else (1, 0)
        for k in order:
            result = run(commands[k])
            if i >= warmup:
                times[k].append(result)
    wall = [statistics.median(t[0] for t in ts) for ts in times]
    cpu = [statistics.median(t[1] for t in ts) for ts in times]
    print("%-4s wall %.4f / %.4f s = %.3f   processor %.4f / %.4f s = %.3f" %
          (name, wall[0], wall[1], wall[0] / wall[1], cpu[0], cpu[1], cpu[0] / cpu[1]))


main()
