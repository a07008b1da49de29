#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into corpus/.

Each seed names what it exercises; the byte layouts are those decoded by
bigint_fuzz.cpp and coefficient_fuzz.cpp.  Run once when the decoders
change, then let tools/fuzz.sh merge fold the seeds into the corpus.
"""
import os
import re
import sys

here = os.path.dirname(os.path.abspath(__file__))

# --- bigint: [code, regs (r | a << 2 | b << 4 | q << 6), operands...] ---
SIZES = [1, 2, 3, 4, 5, 31, 32, 33, 63, 64, 65, 127, 128, 129]


def load(r, size_index, shape, seed=0x1234):
    return bytes([0, r, size_index, shape, seed & 255, seed >> 8])


def load_long(r, extra, shape, seed=0x4321):
    return bytes([0, r, 200, extra, shape, seed & 255, seed >> 8])


def regs(r, a, b, q=0):
    return r | (a << 2) | (b << 4) | (q << 6)


OPS = {
    'add': 2, 'sub': 3, 'mul_u64': 4, 'div_u64': 5, 'div_exact': 6, 'div_exact2': 7,
    'div_prime_pow': 8, 'mul_prime_pow': 9, 'mul_prime_pow_ws': 10, 'mul': 11,
    'mul_ws': 12, 'cmp': 13, 'copy': 14, 'convert': 15, 'set_u64': 16, 'shift': 17,
}


def bigint_seeds():
    seeds = {}
    two = lambda i, j, si, sj, shi=7, shj=7: load(0, si, shi, i) + load(1, sj, shj, j)
    for shape in range(8):
        for si in (0, 4, 7, 10):
            seeds[f'convert-shape{shape}-size{SIZES[si]}'] = (
                load(0, si, shape | 8 * shape) + bytes([OPS['convert'], regs(0, 0, 0)]))
    for name in ('add', 'sub', 'cmp', 'copy'):
        for si, sj in ((0, 0), (4, 1), (10, 10), (7, 12)):
            seeds[f'{name}-{SIZES[si]}x{SIZES[sj]}'] = (
                two(1, 2, si, sj, 0, 6) + bytes([OPS[name], regs(2, 0, 1)]))
        seeds[f'{name}-alias'] = two(1, 2, 10, 9) + bytes([OPS[name], regs(0, 0, 0)])
    for name in ('mul', 'mul_ws'):
        for si, sj, alias in ((0, 0, (2, 0, 1)), (5, 5, (2, 0, 1)), (10, 10, (0, 0, 1)),
                              (12, 5, (1, 0, 1)), (13, 13, (0, 0, 0)), (8, 11, (2, 0, 1))):
            seeds[f'{name}-{SIZES[si]}x{SIZES[sj]}-r{alias[0]}a{alias[1]}b{alias[2]}'] = (
                two(3, 4, si, sj, 0, 4) + bytes([OPS[name], regs(*alias)]))
        seeds[f'{name}-long'] = (load_long(0, 90, 7) + load_long(1, 140, 0) +
                                 bytes([OPS[name], regs(2, 0, 1)]))
    for k in (0, 1, 2, 3, 4, 5, 6, 7):  # every operand class of load_k
        for name in ('mul_u64', 'div_u64', 'div_exact', 'set_u64'):
            seeds[f'{name}-k{k}'] = (load(0, 9, 0) + bytes([OPS[name], regs(1, 0, 0, 1), k | 40,
                                                             7, 9, 11, 13, 17, 19, 23, 29]))
    seeds['div_exact2'] = load(0, 10, 7) + bytes([OPS['div_exact2'], regs(1, 0, 0), 6, 3, 0, 6, 5, 0])
    for p in (0, 1, 2, 3):
        for name in ('div_prime_pow', 'mul_prime_pow', 'mul_prime_pow_ws'):
            seeds[f'{name}-p{p}'] = (load(0, 7, 4) + bytes([OPS[name], regs(0, 0, 0), p, 40, 1]))
    seeds['mul_prime_pow-big-e'] = load(0, 3, 7) + bytes([OPS['mul_prime_pow'], 0, 2, 0xff, 0x03])
    seeds['shift'] = load(0, 10, 1) + bytes([OPS['shift'], 0, 21, 22])
    # A longer program: build, multiply, convert, divide back.
    seeds['program'] = (load(0, 10, 0) + load(1, 6, 1) + bytes([OPS['mul'], regs(2, 0, 1),
                        OPS['mul_ws'], regs(2, 2, 2), OPS['convert'], regs(0, 2, 0),
                        OPS['div_exact'], regs(3, 2, 0, 3), 1, 60, OPS['sub'], regs(3, 2, 1),
                        OPS['convert'], regs(0, 3, 0)]))
    return seeds


# --- coefficient: [family, mode, generator bytes..., nudge, symmetry picks] ---
def families():
    """The families of src/families.inc in its order, from which the
    decoder's first byte picks."""
    with open(os.path.join(here, '..', '..', 'src', 'families.inc'), encoding='utf-8') as fh:
        text = re.sub(r'//[^\n]*', '', fh.read())
    return re.findall(r'TAVREL_FAMILY\((\w+),', text)


FAM = {name: f for f, name in enumerate(families())}


def coefficient_seeds():
    seeds = {}
    for name, f in FAM.items():
        for mode, tag in ((5, 'small'), (130, 'medium'), (200, 'large')):
            for v in range(4):
                body = bytes((17 * v + 31 * i + 7) & 255 for i in range(14))
                seeds[f'{name}-{tag}-{v}'] = bytes([f, mode]) + body + bytes([200, v, 2 * v, 3])
        seeds[f'{name}-nudged'] = bytes([f, 3]) + bytes(range(9, 23)) + bytes([8, 0, 0, 0])
        for k in range(10):  # every class of the absurd arguments
            seeds[f'{name}-raw{k}'] = bytes([f, 230]) + bytes([k, 3] * 9)
    seeds['wigner3j-stretched'] = bytes([FAM['wigner3j'], 1, 20, 0, 30, 0, 5, 0, 1, 0, 0, 0, 0, 200])
    seeds['wigner3j-int-min'] = bytes([FAM['wigner3j'], 240, 0, 0, 0, 0, 0, 0, 7, 2, 7, 2, 7, 2])
    return seeds


def main():
    for target, seeds in (('bigint', bigint_seeds()), ('coefficient', coefficient_seeds())):
        out = os.path.join(here, 'corpus', target)
        os.makedirs(out, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(out, 'seed-' + name), 'wb') as fh:
                fh.write(data)
        print(f'{target}: {len(seeds)} seeds', file=sys.stderr)


if __name__ == '__main__':
    main()
