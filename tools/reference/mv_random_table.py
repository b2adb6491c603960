#!/usr/bin/env python3
"""Prints the lag table and the first outputs of the movie player's random
generator for a few seeds, as C++ initialisers for the kernel's tests.

Written from the generator's definition alone: lag-8 complementary
multiply-with-carry (a = 716514398, c0 = 362436) seeded by xorshift 13/17/5."""

M = 0xFFFFFFFF


def seed_table(seed):
    x, q = seed & M, []
    for _ in range(8):
        x ^= (x << 13) & M
        x ^= x >> 17
        x ^= (x << 5) & M
        q.append(x)
    return q


def outputs(seed, n):
    q, c, i, out = seed_table(seed), 362436, 7, []
    for _ in range(n):
        i = (i + 1) % 8
        t = 716514398 * q[i] + c
        c = t >> 32
        x = (t + c) & M          # low word of t plus the new carry
        if x < c:
            x, c = x + 1, c + 1
        q[i] = 0xFFFFFFFE - x
        out.append(q[i])
    return out


def words(ws):
    return ", ".join("0x%08Xu" % w for w in ws)


if __name__ == "__main__":
    for seed in (1, 0x12345678):
        print("// seed 0x%X" % seed)
        print("{0x%Xu, {%s}," % (seed, words(seed_table(seed))))
        print(" {%s}}," % words(outputs(seed, 16)))
