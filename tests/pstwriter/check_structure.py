#!/usr/bin/python3
"""Checks the node-database structure of a PST, Unicode or ANSI, against the format
rules that libpff and readpst do not verify: header CRCs and root fields,
B-tree page trailers, levels and key order, block trailers, data and
subnode trees, and AMap bits matching exactly what is allocated. Prints
each problem; exits 1 if there is any."""
import mmap
import struct
import sys
import zlib

FIRST_AMAP = 0x4400
REGION = 496 * 8 * 64
problems = []


class Layout:
    """Where the two kinds of file differ: 64-bit ids and offsets in Unicode
    files, 32-bit ones (and smaller trailers and entries) in ANSI files."""

    def __init__(self, ansi):
        self.ansi = ansi
        self.id = "<I" if ansi else "<Q"      # a block id, an offset, a B-tree key
        self.id_size = 4 if ansi else 8
        self.page_data = 500 if ansi else 496  # bytes of a page before its trailer
        self.entries = 496 if ansi else 488    # bytes of B-tree entries in a page
        self.block_trailer = 12 if ansi else 16
        self.map_bits = 4 if ansi else 0       # ANSI map pages start with padding

    def page_trailer(self, page):
        if self.ansi:
            ptype, repeat, sig_, bid, crc_ = struct.unpack_from("<BBHII", page, 500)
        else:
            ptype, repeat, sig_, crc_, bid = struct.unpack_from("<BBHIQ", page, 496)
        return ptype, repeat, sig_, crc_, bid

    def block_trailer_fields(self, f, at):
        if self.ansi:
            cb, sig_, bid, crc_ = struct.unpack_from("<HHII", f, at)
        else:
            cb, sig_, crc_, bid = struct.unpack_from("<HHIQ", f, at)
        return cb, sig_, crc_, bid


L = Layout(False)


def crc(data):
    # Seed 0, no final inversion.
    return ~zlib.crc32(data, 0xFFFFFFFF) & 0xFFFFFFFF


def sig(ib, bid):
    ib ^= bid
    return ((ib >> 16) ^ ib) & 0xFFFF


def check_page(f, ib, ptype, bid=None):
    page = f[ib:ib + 512]
    t_ptype, t_repeat, t_sig, t_crc, t_bid = L.page_trailer(page)
    where = "page at 0x%x" % ib
    if ib % 512:
        problems.append(where + ": not 512-aligned")
    if (t_ptype, t_repeat) != (ptype, ptype):
        problems.append(where + ": type %x/%x, expected %x" % (t_ptype, t_repeat, ptype))
    if t_crc != crc(page[:L.page_data]):
        problems.append(where + ": bad CRC")
    if ptype in (0x80, 0x81):
        if t_sig != sig(ib, t_bid):
            problems.append(where + ": bad signature")
    elif t_sig != 0 or t_bid != ib:
        problems.append(where + ": map page must carry bid = offset and no signature")
    return page, t_bid


def walk_btree(f, bid, ib, ptype, level, pages, leaves, low):
    page, page_bid = check_page(f, ib, ptype)
    pages.append(ib)
    if page_bid != bid:
        problems.append("page at 0x%x: bid %x, referenced as %x" % (ib, page_bid, bid))
    n = L.entries
    count, cmax, cb, clevel = page[n], page[n + 1], page[n + 2], page[n + 3]
    if level is not None and clevel != level:
        problems.append("page at 0x%x: level %d, expected %d" % (ib, clevel, level))
    if count > cmax or cmax != n // cb:
        problems.append("page at 0x%x: bad entry counts" % ib)
    keys = []
    for i in range(count):
        entry = page[i * cb:(i + 1) * cb]
        key = struct.unpack_from(L.id, entry)[0]
        keys.append(key)
        if clevel > 0:
            child_bid, child_ib = struct.unpack_from("<" + L.id[1] * 2, entry, L.id_size)
            first = walk_btree(f, child_bid, child_ib, ptype, clevel - 1, pages, leaves, key)
            if first != key:
                problems.append("page at 0x%x: key %x but child starts at %x" % (ib, key, first))
        else:
            leaves.append(entry)
    if keys != sorted(keys) or len(set(keys)) != len(keys) or (keys and keys[0] < low):
        problems.append("page at 0x%x: keys out of order" % ib)
    return keys[0] if keys else None


def main():
    global L
    with open(sys.argv[1], "rb") as fh:
        f = mmap.mmap(fh.fileno(), 0, access=mmap.ACCESS_READ)
    h = f[:564]
    if h[:4] != b"!BDN":
        problems.append("bad magic")
    if struct.unpack_from("<I", h, 4)[0] != crc(h[8:8 + 471]):
        problems.append("bad partial header CRC")
    version = struct.unpack_from("<H", h, 10)[0]
    L = Layout(version in (14, 15))
    if L.ansi:
        # ANSI: bidNextB at 24, a 40-byte ROOT at 164, no full CRC.
        if h[460] != 0x80 or h[461] != 0:
            problems.append("not an unencrypted ANSI header")
        eof, amap_last, amap_free, pmap_free = struct.unpack_from("<IIII", h, 168)
        nbt_bid, nbt_ib, bbt_bid, bbt_ib = struct.unpack_from("<IIII", h, 184)
        next_bid = struct.unpack_from("<I", h, 24)[0]
    else:
        if struct.unpack_from("<I", h, 524)[0] != crc(h[8:8 + 516]):
            problems.append("bad full header CRC")
        if version < 23 or h[512] != 0x80 or h[513] != 0:
            problems.append("not an unencrypted Unicode header")
        eof, amap_last, amap_free, pmap_free = struct.unpack_from("<QQQQ", h, 184)
        nbt_bid, nbt_ib, bbt_bid, bbt_ib = struct.unpack_from("<QQQQ", h, 216)
        next_bid = struct.unpack_from("<Q", h, 516)[0]
    if eof != len(f):
        problems.append("ibFileEof %d but file has %d bytes" % (eof, len(f)))
    if (eof - FIRST_AMAP) % REGION or amap_last != eof - REGION:
        problems.append("file does not end at an AMap region boundary")

    pages, bbt, nbt = [], [], []
    walk_btree(f, bbt_bid, bbt_ib, 0x80, None, pages, bbt, 0)
    walk_btree(f, nbt_bid, nbt_ib, 0x81, None, pages, nbt, 0)

    used = [(ib, 512) for ib in pages]
    blocks = {}
    for e in bbt:
        bid, ib, cb = struct.unpack_from("<" + L.id[1] * 2 + "H", e)
        size = (cb + L.block_trailer + 63) // 64 * 64
        used.append((ib, size))
        blocks[bid] = (ib, cb)
        t_cb, t_sig, t_crc, t_bid = L.block_trailer_fields(f, ib + size - L.block_trailer)
        data = f[ib:ib + cb]
        if (t_cb, t_bid) != (cb, bid) or t_sig != sig(ib, bid) or t_crc != crc(data):
            problems.append("block %x at 0x%x: bad trailer" % (bid, ib))
    if blocks and max(blocks) >= next_bid:
        problems.append("bidNextB is not above every block id")

    def tree_size(bid):
        if bid not in blocks:
            problems.append("reference to missing block %x" % bid)
            return 0
        ib, cb = blocks[bid]
        if not bid & 2:
            return cb
        btype, level, count = struct.unpack_from("<BBH", f, ib)
        if btype == 1:
            total = struct.unpack_from("<I", f, ib + 4)[0]
            got = sum(tree_size(struct.unpack_from(L.id, f, ib + 8 + L.id_size * i)[0]) for i in range(count))
            if got != total:
                problems.append("data tree %x: lcbTotal %d, children hold %d" % (bid, total, got))
            return total
        if btype == 2:
            # SLENTRY (nid, data, sub) or SIENTRY (nid, block); Unicode
            # blocks pad their header to 8 bytes.
            n = L.id_size
            head = 4 if L.ansi else 8
            step = 3 * n if level == 0 else 2 * n
            for i in range(count):
                for off in ((n, 2 * n) if level == 0 else (n,)):
                    child = struct.unpack_from(L.id, f, ib + head + step * i + off)[0]
                    if child:
                        tree_size(child)
            return 0
        problems.append("internal block %x has type %d" % (bid, btype))
        return 0

    for e in nbt:
        nid, data, sub, parent = struct.unpack_from("<IIII" if L.ansi else "<QQQI", e)
        if data:
            tree_size(data)
        if sub:
            tree_size(sub)

    regions = (eof - FIRST_AMAP) // REGION
    expected = [bytearray(496) for _ in range(regions)]

    def mark(ib, size):
        for off in range(ib, ib + size, 64):
            k, slot = divmod(off - FIRST_AMAP, REGION)
            slot //= 64
            if expected[k][slot // 8] & (0x80 >> (slot % 8)):
                problems.append("0x%x allocated twice" % off)
            expected[k][slot // 8] |= 0x80 >> (slot % 8)

    for k in range(regions):
        start = FIRST_AMAP + k * REGION
        maps = [(start, 0x84)]
        if k % 8 == 0:
            maps.append((start + 512, 0x83))
        if k >= 128 and (k - 128) % 496 == 0:
            maps.append((start + 1024, 0x82))
        if k >= 8192 and (k - 8192) % 31744 == 0:
            maps.append((start + 1024, 0x85))
        for ib, ptype in maps:
            check_page(f, ib, ptype)
            mark(ib, 512)
    for ib, size in used:
        mark(ib, size)
    free = 0
    for k in range(regions):
        start = FIRST_AMAP + k * REGION
        bits = start + L.map_bits
        if f[bits:bits + 496] != bytes(expected[k]):
            problems.append("AMap %d does not match the allocations" % k)
        free += sum(8 - bin(b).count("1") for b in expected[k]) * 64
    if free != amap_free:
        problems.append("cbAMapFree %d, expected %d" % (amap_free, free))

    for p in problems[:50]:
        print(p)
    print("structure: %d blocks, %d nodes, %d regions, %d problems" % (len(blocks), len(nbt), regions, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
