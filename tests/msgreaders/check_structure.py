#!/usr/bin/python3
"""Structural check of an MSG file with olefile, independent of our writer.

usage: check_structure.py FILE.msg
Checks the compound file's directory (sibling order and red-black links), the
root CLSID, every property stream (header, counts against storages, each
entry's size against its stream), the named-property mapping and that every
string is Unicode. Prints one line per fault; exit status 1 when any.
"""
import struct
import sys

import olefile

MSG_CLSID = "00020D0B-0000-0000-C000-000000000046"
FIXED = {0x0002: 2, 0x0003: 4, 0x0004: 4, 0x0005: 8, 0x0006: 8, 0x0007: 8,
         0x000A: 4, 0x000B: 2, 0x0014: 8, 0x0040: 8, 0x0048: 16}
faults = []


def fault(text):
    faults.append(text)


def cfb_key(name):
    return (len(name), name.upper())


def check_tree(ole, sid, where):
    """In-order walk of a storage's children: sorted, no red-red, equal black heights."""
    names = []

    def walk(s, depth_guard=0):
        if s == olefile.NOSTREAM:
            return 1
        if depth_guard > 64:
            fault(f"{where}: sibling tree too deep")
            return 1
        e = ole.direntries[s]
        left = walk(e.sid_left, depth_guard + 1)
        names.append(e.name)
        right = walk(e.sid_right, depth_guard + 1)
        if e.color == 0:  # red
            for c in (e.sid_left, e.sid_right):
                if c != olefile.NOSTREAM and ole.direntries[c].color == 0:
                    fault(f"{where}: red entry {e.name} has a red child")
        if left != right:
            fault(f"{where}: unequal black heights below {e.name}")
        return left + (1 if e.color == 1 else 0)

    root = ole.direntries[sid].sid_child
    if root != olefile.NOSTREAM and ole.direntries[root].color != 1:
        fault(f"{where}: tree root is red")
    walk(root)
    keys = [cfb_key(n) for n in names]
    if keys != sorted(keys) or len(set(keys)) != len(keys):
        fault(f"{where}: siblings out of order: {names}")


def children(ole, path):
    entry = ole.direntries[0] if not path else None
    if path:
        sid = ole._find(path)
        entry = ole.direntries[sid]
    return {k.name: k for k in entry.kids}


def stream_size(ole, path):
    return ole.get_size("/".join(path))


def check_object(ole, path, kind):
    """kind: 'top', 'embedded' or 'sub' (recipient or attachment)."""
    where = "/".join(path) or "(root)"
    kids = children(ole, path)
    if "__properties_version1.0" not in kids:
        fault(f"{where}: no property stream")
        return {}
    data = ole.openstream("/".join(path + ["__properties_version1.0"])).read()
    header = {"top": 32, "embedded": 24, "sub": 8}[kind]
    if len(data) < header or (len(data) - header) % 16:
        fault(f"{where}: property stream of {len(data)} bytes")
        return {}
    props = {}
    if kind in ("top", "embedded"):
        next_recip, next_attach, n_recip, n_attach = struct.unpack_from("<4I", data, 8)
        recips = [k for k in kids if k.startswith("__recip_version1.0_#")]
        attachs = [k for k in kids if k.startswith("__attach_version1.0_#")]
        if n_recip != len(recips) or n_attach != len(attachs):
            fault(f"{where}: header counts {n_recip}/{n_attach}, storages {len(recips)}/{len(attachs)}")
        if next_recip < n_recip or next_attach < n_attach:
            fault(f"{where}: next ids below counts")
        for name in recips:
            if kids[name].entry_type != olefile.STGTY_STORAGE:
                fault(f"{where}: {name} is not a storage")
            check_object(ole, path + [name], "sub")
        for name in attachs:
            sub = check_object(ole, path + [name], "sub")
            method = sub.get(0x37050003)
            if method not in (1, 2, 3, 4, 5, 7):
                fault(f"{where}/{name}: attach method {method}")
            if method in (2, 3, 4, 7):  # by reference: a path, and no data of its own
                if "__substg1.0_37010102" in children(ole, path + [name]):
                    fault(f"{where}/{name}: data in an attachment by reference")
                if not {"__substg1.0_3708001F", "__substg1.0_370D001F"} & set(children(ole, path + [name])):
                    fault(f"{where}/{name}: an attachment by reference without a path")
            if method == 5:
                if "__substg1.0_3701000D" not in children(ole, path + [name]):
                    fault(f"{where}/{name}: embedded message storage missing")
                else:
                    check_object(ole, path + [name, "__substg1.0_3701000D"], "embedded")
    used = set()
    for off in range(header, len(data), 16):
        tag, flags, value = struct.unpack_from("<II8s", data, off)
        ptype = tag & 0xFFFF
        props[tag] = None
        stream = "__substg1.0_%08X" % tag
        if ptype in (0x001E, 0x101E):
            fault(f"{where}: 8-bit string property {tag:08X}")
        if ptype in FIXED and ptype != 0x0048:
            props[tag] = struct.unpack_from("<i", value)[0] if ptype == 0x0003 else value
            continue
        size = struct.unpack_from("<I", value)[0]
        if ptype == 0x000D:
            if size != 0xFFFFFFFF:
                fault(f"{where}: object {tag:08X} size {size:#x}")
            continue
        used.add(stream)
        if stream not in kids:
            fault(f"{where}: no stream for {tag:08X}")
            continue
        actual = stream_size(ole, path + [stream])
        if ptype & 0x1000 and (ptype & 0xFFF) in (0x01E, 0x01F, 0x102):
            if size != actual:
                fault(f"{where}: length stream {tag:08X} {actual} != {size}")
            lengths = ole.openstream("/".join(path + [stream])).read()
            step = 8 if ptype == 0x1102 else 4
            for i in range(len(lengths) // step):
                vname = stream + "-%08X" % i
                used.add(vname)
                want = struct.unpack_from("<I", lengths, i * step)[0]
                if vname not in kids or stream_size(ole, path + [vname]) != want:
                    fault(f"{where}: value {i} of {tag:08X} missing or of wrong size")
            continue
        expect = actual + (2 if ptype == 0x001F else 0)
        if ptype & 0x1000 and FIXED.get(ptype & 0xFFF) and actual % FIXED[ptype & 0xFFF]:
            fault(f"{where}: {tag:08X} stream not a whole number of values")
        if size != expect:
            fault(f"{where}: {tag:08X} size {size}, stream {actual}")
        if ptype == 0x001F and actual % 2:
            fault(f"{where}: {tag:08X} odd Unicode length")
    for name in kids:
        if name.startswith("__substg1.0_") and kids[name].entry_type == olefile.STGTY_STREAM and name not in used:
            fault(f"{where}: stream {name} without a property entry")
    return props


def check_nameid(ole):
    kids = children(ole, ["__nameid_version1.0"])
    for s in ("__substg1.0_00020102", "__substg1.0_00030102", "__substg1.0_00040102"):
        if s not in kids:
            fault(f"nameid: {s} missing")
            return 0
    guids = ole.openstream("__nameid_version1.0/__substg1.0_00020102").read()
    entries = ole.openstream("__nameid_version1.0/__substg1.0_00030102").read()
    strings = ole.openstream("__nameid_version1.0/__substg1.0_00040102").read()
    if len(guids) % 16 or len(entries) % 8 or len(strings) % 4:
        fault("nameid: stream sizes not whole records")
        return 0
    for i in range(len(entries) // 8):
        ident, index_kind = struct.unpack_from("<II", entries, 8 * i)
        kind, guid_index, prop_index = index_kind & 1, (index_kind >> 1) & 0x7FFF, index_kind >> 16
        if prop_index != i:
            fault(f"nameid: entry {i} has property index {prop_index}")
        if guid_index < 1 or guid_index > 2 + len(guids) // 16:
            fault(f"nameid: entry {i} guid index {guid_index}")
        if kind:
            if ident % 4 or ident + 4 > len(strings):
                fault(f"nameid: entry {i} string offset {ident}")
            else:
                n = struct.unpack_from("<I", strings, ident)[0]
                if ident + 4 + n > len(strings) or n % 2:
                    fault(f"nameid: entry {i} string length {n}")
    return len(entries) // 8


def main():
    path = sys.argv[1]
    if not olefile.isOleFile(path):
        print("not a compound file")
        return 1
    ole = olefile.OleFileIO(path)
    if ole.root.clsid != MSG_CLSID:
        fault(f"root CLSID {ole.root.clsid}")
    for sid, e in enumerate(ole.direntries):
        if e is not None and e.entry_type in (olefile.STGTY_STORAGE, olefile.STGTY_ROOT):
            check_tree(ole, sid, e.name)
    if "__nameid_version1.0" not in children(ole, []):
        fault("no __nameid_version1.0")
    else:
        check_nameid(ole)
    props = check_object(ole, [], "top")
    mask = props.get(0x340D0003)
    if mask is None or not mask & 0x00040000:
        fault("PR_STORE_SUPPORT_MASK without STORE_UNICODE_OK")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
