#!/usr/bin/python3
"""Checks a conversion's output against the PST it came from, with readers
independent of our code on both sides: pypff reads the PST, olefile, olecfinfo,
msgconvert and @kenjiuno/msgreader read the MSG files.

usage: check_conversion.py FILE.pst OUTPUT_ROOT [EXTRA.json]

Every message of the PST must have exactly one MSG file under OUTPUT_ROOT
(found by its subject) that carries every property the PST holds for it,
except the store's own bookkeeping: equal values, 8-bit strings as the same
text in Unicode (read in the message's code page), the subject without its prefix marker, the compressed RTF as
the same RTF once decompressed, named properties by value. Attachments keep
their names and bytes; manifest.csv lists each file with its size and SHA-256.
pypff reads neither recipients nor embedded messages, so EXTRA (written by the
test from what it put into the PST) gives them per subject:
  {"Subject": {"recipients": [{"name", "email", "type": 1|2|3}],
               "embedded": ["inner subject", ...],
               "named": [["property set GUID", number or name, "text"], ...]}}
Prints each difference; exit status 1 when there is any.
"""
import csv
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile
import uuid

import olefile
import pypff

HERE = os.path.dirname(os.path.abspath(__file__))
READERS = os.path.join(HERE, "..", "msgreaders")
FIXED = {0x0002: 2, 0x0003: 4, 0x0004: 4, 0x0005: 8, 0x0006: 8, 0x0007: 8,
         0x000A: 4, 0x000B: 2, 0x0014: 8, 0x0040: 8}
# Multi-valued GUIDs are fixed-size values too (a single one has a stream).
MV_FIXED = {**FIXED, 0x0048: 16}
# The store's bookkeeping, which a message file must not carry: the PST's own
# 0x67xx range, entry ids and keys of this store, values the store computes.
STORE_INTERNAL = {0x0E09, 0x0E0A, 0x0E08, 0x0FF4, 0x0FF6, 0x0FF7, 0x0FF8, 0x0FF9,
                  0x0FFA, 0x0FFB, 0x0FFE, 0x0FFF, 0x3414, 0x340D, 0x340E, 0x0E21, 0x3000}
# An attachment's data, compared on its own.
ATTACH_DATA = 0x3701
SUBJECT, RTF, ANSI, UNICODE, BINARY, MV = 0x0037, 0x1009, 0x001E, 0x001F, 0x0102, 0x1000

faults = []


def fault(where, text):
    faults.append("%s: %s" % (where, text))


# ---- the PST, through pypff ------------------------------------------------

def pst_entries(item):
    found = {}
    if item.number_of_record_sets:
        for e in item.get_record_set(0).entries:
            found[(e.entry_type, e.value_type)] = e.data or b""
    return found


def codepage(entries):
    """The code page of a message's 8-bit strings: PR_MESSAGE_CODEPAGE, else 1252."""
    data = entries.get((0x3FFD, 0x0003))
    return struct.unpack("<i", data[:4])[0] if data and struct.unpack("<i", data[:4])[0] > 0 else 1252


def decode8(data, cp):
    return data.decode("cp%d" % cp if cp != 65001 else "utf-8", "replace")


def pst_text(entries, pid, cp=1252):
    if (pid, UNICODE) in entries:
        return entries[(pid, UNICODE)].decode("utf-16-le").rstrip("\0")
    if (pid, ANSI) in entries:
        return decode8(entries[(pid, ANSI)].rstrip(b"\0"), cp)
    return None


def pst_html(entries):
    """The HTML body as text, in the code page the message names for it."""
    data = entries.get((0x1013, BINARY))
    if data is None:
        return None
    cpid = entries.get((0x3FDE, 0x0003))
    return decode8(data, struct.unpack("<i", cpid[:4])[0] if cpid else codepage(entries))


def as_ansi(value):
    """A text, or the texts in a JSON value, as an ANSI file keeps them."""
    if isinstance(value, str):
        return value.encode("cp1252", "replace").decode("cp1252")
    if isinstance(value, list):
        return [as_ansi(v) for v in value]
    if isinstance(value, dict):
        return {k: as_ansi(v) for k, v in value.items()}
    return value


def strip_prefix(subject):
    return subject[2:] if subject and subject[0] == "\x01" and len(subject) >= 2 else subject


def pst_messages(folder, path):
    for m in folder.sub_messages:
        yield path, m
    for f in folder.sub_folders:
        name = pst_text(pst_entries(f), 0x3001) or ""
        yield from pst_messages(f, path + "/" + name)


# ---- the MSG file, through olefile ----------------------------------------

class MsgNode:
    """One message, recipient or attachment storage of an MSG file."""

    def __init__(self, ole, prefix, header):
        self.ole, self.prefix = ole, prefix
        stream = prefix + "__properties_version1.0"
        data = ole.openstream(stream).read() if ole.exists(stream) else b""
        self.fixed = {}
        for at in range(header, len(data) - 15, 16):
            tag, _flags, value = struct.unpack_from("<II8s", data, at)
            self.fixed[tag] = value

    def stream(self, tag):
        path = self.prefix + "__substg1.0_%08X" % tag
        return self.ole.openstream(path).read() if self.ole.exists(path) else None

    def text(self, pid):
        data = self.stream((pid << 16) | UNICODE)
        return data.decode("utf-16-le").rstrip("\0") if data is not None else None

    def children(self, kind):
        depth = self.prefix.count("/")
        names = set()
        for entry in self.ole.listdir(streams=True, storages=True):
            if len(entry) > depth and "/".join(entry[:depth]) + ("/" if depth else "") == self.prefix \
                    and entry[depth].startswith(kind):
                names.add(entry[depth])
        return [self.prefix + n + "/" for n in sorted(names)]

    def multi(self, tag):
        """The values of a multi-valued property, as a list of bytes."""
        base = tag & 0xFFFF & ~MV
        data = self.stream(tag)
        if data is None:
            return None
        if base in MV_FIXED:
            size = MV_FIXED[base]
            return [data[i:i + size] for i in range(0, len(data), size)]
        step = 8 if base == BINARY else 4
        count = len(data) // step
        return [self.ole.openstream(self.prefix + "__substg1.0_%08X-%08X" % (tag, i)).read()
                for i in range(count)]


def named_map(ole):
    """Property id -> (GUID bytes, number or name) of the MSG's named properties."""
    root = "__nameid_version1.0/"
    if not ole.exists(root + "__substg1.0_00030102"):
        return {}
    guids = ole.openstream(root + "__substg1.0_00020102").read()
    entries = ole.openstream(root + "__substg1.0_00030102").read()
    strings = ole.openstream(root + "__substg1.0_00040102").read() if ole.exists(root + "__substg1.0_00040102") else b""
    known = {1: b"\x28\x03\x02\x00\x00\x00\x00\x00\xc0\x00\x00\x00\x00\x00\x00\x46",
             2: b"\x29\x03\x02\x00\x00\x00\x00\x00\xc0\x00\x00\x00\x00\x00\x00\x46"}
    out = {}
    for at in range(0, len(entries) - 7, 8):
        ident, index_kind, prop_index = struct.unpack_from("<IHH", entries, at)
        guid_index = index_kind >> 1
        guid = known.get(guid_index) or guids[(guid_index - 3) * 16:(guid_index - 2) * 16]
        if index_kind & 1:
            (length,) = struct.unpack_from("<I", strings, ident)
            name = strings[ident + 4:ident + 4 + length].decode("utf-16-le")
        else:
            name = ident
        out[0x8000 + prop_index] = (guid, name)
    return out


def msg_value(node, pid, ptype):
    """The MSG's value of a property in the PST's byte form, or None."""
    if ptype in (ANSI, UNICODE):  # both stored as Unicode
        text = node.text(pid)
        return ("text", text) if text is not None else None
    if ptype in FIXED:
        value = node.fixed.get((pid << 16) | ptype)
        return ("bytes", value[:FIXED[ptype]]) if value is not None else None
    if ptype & MV:
        if ptype & ~MV in (ANSI, UNICODE):
            values = node.multi((pid << 16) | MV | UNICODE)  # stored as Unicode
            return ("list", [v.decode("utf-16-le").rstrip("\0") for v in values]) if values is not None else None
        values = node.multi((pid << 16) | ptype)
        return ("list", values) if values is not None else None
    data = node.stream((pid << 16) | ptype)
    return ("bytes", data) if data is not None else None


def pst_value(pid, ptype, data, cp=1252):
    """A PST value in the form msg_value gives; 8-bit strings in code page cp."""
    if ptype in (ANSI, UNICODE):
        text = data.decode("utf-16-le") if ptype == UNICODE else decode8(data, cp)
        text = text.rstrip("\0")
        return ("text", strip_prefix(text) if pid == SUBJECT else text)
    if ptype in FIXED:
        return ("bytes", data[:FIXED[ptype]].ljust(FIXED[ptype], b"\0"))
    if ptype & MV:
        base = ptype & ~MV
        if base in MV_FIXED:
            size = MV_FIXED[base]
            values = [data[i:i + size] for i in range(0, len(data), size)]
        else:
            (count,) = struct.unpack_from("<I", data, 0) if len(data) >= 4 else (0,)
            offsets = list(struct.unpack_from("<%dI" % count, data, 4)) + [len(data)]
            values = [data[offsets[i]:offsets[i + 1]] for i in range(count)]
            if base == UNICODE:
                values = [v.decode("utf-16-le").rstrip("\0") for v in values]
            elif base == ANSI:
                values = [decode8(v.rstrip(b"\0"), cp) for v in values]
        return ("list", values)
    return ("bytes", data)


def decompress_rtf(data):
    """The RTF text of a PR_RTF_COMPRESSED value (the LZFu and MELA forms)."""
    comp_size, raw_size, magic, _crc = struct.unpack_from("<IIII", data, 0)
    body = data[16:4 + comp_size]
    if magic == 0x414C454D:  # "MELA": stored uncompressed
        return body[:raw_size]
    prebuf = (b"{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
              b"\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n"
              b"\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx")
    window = bytearray(4096)
    window[:len(prebuf)] = prebuf
    write = len(prebuf)
    out = bytearray()
    at = 0
    while at < len(body):
        control = body[at]
        at += 1
        for bit in range(8):
            if at >= len(body):
                break
            if control & (1 << bit):
                (ref,) = struct.unpack_from(">H", body, at)
                at += 2
                offset, length = ref >> 4, (ref & 0xF) + 2
                if offset == write:
                    return bytes(out)
                for i in range(length):
                    c = window[(offset + i) % 4096]
                    out.append(c)
                    window[write] = c
                    write = (write + 1) % 4096
            else:
                c = body[at]
                at += 1
                out.append(c)
                window[write] = c
                write = (write + 1) % 4096
    return bytes(out)


def compare_properties(entries, node, names, where, cp):
    for (pid, ptype), data in sorted(entries.items()):
        if pid >= 0x8000 or (pid & 0xFF00) == 0x6700 or pid in STORE_INTERNAL or pid == ATTACH_DATA:
            continue
        label = "%04X%04X" % (pid, ptype)
        if pid == RTF and ptype == BINARY:
            got = node.stream(0x10090102)
            if got is None:
                fault(where, "no compressed RTF")
            elif decompress_rtf(got).rstrip(b"\0") != decompress_rtf(data).rstrip(b"\0"):
                fault(where, "RTF differs once decompressed")
            continue
        got = msg_value(node, pid, ptype)
        want = pst_value(pid, ptype, data, cp)
        if got is None:
            fault(where, "property %s missing" % label)
        elif got != want:
            fault(where, "property %s: %r != %r" % (label, got[1][:120] if got[1] else got[1],
                                                    want[1][:120] if want[1] else want[1]))
    # Named properties: every value the PST holds under a name is in the MSG
    # under some name of the same type (pypff does not resolve the names).
    pst_named = sorted((ptype, repr(pst_value(pid, ptype, data, cp))) for (pid, ptype), data in entries.items()
                       if pid >= 0x8000)
    msg_named = []
    for pid in names:
        for ptype in {p for _, p in entries.keys()} | {UNICODE}:
            got = msg_value(node, pid, ptype)
            if got is not None:
                msg_named.append((ptype, repr(got)))
    for item in pst_named:
        if item not in msg_named:
            fault(where, "named value %s missing" % (item,))


def check_message(pst_msg, node, names, extra, where):
    entries = pst_entries(pst_msg)
    cp = codepage(entries)
    compare_properties(entries, node, names, where, cp)
    html = pst_html(entries)
    if html is not None:
        got = node.stream(0x10130102)
        cpid = node.fixed.get(0x3FDE0003)
        if got is None or cpid is None:
            fault(where, "HTML body or its code page missing")
        elif decode8(got, struct.unpack("<i", cpid[:4])[0]) != html:
            fault(where, "HTML body read in code page %d differs" % struct.unpack("<i", cpid[:4])[0])
    rtf = pst_msg.rtf_body
    if rtf and node.stream(0x10090102) is not None:
        if decompress_rtf(node.stream(0x10090102)).rstrip(b"\0") != rtf.rstrip(b"\0"):
            fault(where, "RTF differs from libpff's decompression")
    attachments = node.children("__attach_version1.0_")
    if len(attachments) != pst_msg.number_of_attachments:
        fault(where, "%d attachments, PST has %d" % (len(attachments), pst_msg.number_of_attachments))
        return
    for i, prefix in enumerate(attachments):
        at = "%s / attachment %d" % (where, i)
        pst_at = pst_msg.get_attachment(i)
        at_entries = pst_entries(pst_at)
        method = struct.unpack("<I", at_entries.get((0x3705, 0x0003), b"\1\0\0\0"))[0]
        at_node = MsgNode(node.ole, prefix, 8)
        compare_properties(at_entries, at_node, names, at, cp)
        if method == 5:
            if not node.ole.exists(prefix + "__substg1.0_3701000D"):
                fault(at, "not an embedded message")
            continue
        if method in (2, 3, 4, 7):  # the data is elsewhere: the path says where
            if at_node.stream(0x37010102) is not None:
                fault(at, "a reference attachment with data")
            continue
        data = pst_at.read_buffer(pst_at.size) if pst_at.size else b""
        got = at_node.stream(0x37010102)
        if got != data:
            fault(at, "data differs (%s bytes, PST %d)" % (None if got is None else len(got), len(data)))
    want = extra.get("recipients")
    if want is not None:
        got = []
        for prefix in node.children("__recip_version1.0_"):
            r = MsgNode(node.ole, prefix, 8)
            # The recipients given hold no empty value: one in the MSG is a
            # cell the PST's table does not hold, made up (an empty entry id
            # is none at all).
            for tag, value in r.fixed.items():
                empty = 2 if tag & 0xFFFF == UNICODE else 0
                if tag & 0xFFFF in (UNICODE, BINARY) and struct.unpack_from("<I", value)[0] == empty:
                    fault(where, "recipient %s: empty %08X" % (prefix, tag))
            kind = r.fixed.get(0x0C150003)
            got.append({"name": r.text(0x3001), "email": r.text(0x3003),
                        "type": struct.unpack("<I", kind[:4])[0] if kind else None})
        if got != want:
            fault(where, "recipients %r != %r" % (got, want))
    for guid, name, value in extra.get("named", []):
        key = (uuid.UUID(guid).bytes_le, name)
        pids = [pid for pid, n in names.items() if n == key]
        if not pids:
            fault(where, "no named property %s %r" % (guid, name))
        elif node.text(pids[0]) != value:
            fault(where, "named property %s %r: %r != %r" % (guid, name, node.text(pids[0]), value))
    want = extra.get("embedded")
    if want is not None:
        got = []
        def walk(n):
            for prefix in n.children("__attach_version1.0_"):
                if n.ole.exists(prefix + "__substg1.0_3701000D"):
                    inner = MsgNode(n.ole, prefix + "__substg1.0_3701000D/", 24)
                    got.append(inner.text(SUBJECT))
                    walk(inner)
        walk(node)
        if got != want:
            fault(where, "embedded %r != %r" % (got, want))


def reader_expectation(pst_msg, extra, files):
    """What msgreader and msgconvert must read, from the PST."""
    entries = pst_entries(pst_msg)
    cp = codepage(entries)
    want = {"subject": strip_prefix(pst_text(entries, SUBJECT, cp) or "")}
    if pst_text(entries, 0x0C1A, cp) is not None:
        want["senderName"] = pst_text(entries, 0x0C1A, cp)
    body = pst_text(entries, 0x1000, cp)
    if body is not None:
        want["body"] = body
    html = pst_html(entries)
    if html is not None:
        want["html"] = html
    if pst_msg.rtf_body:
        want["rtf"] = pst_msg.rtf_body.rstrip(b"\0").decode("latin-1")
    if "recipients" in extra:
        kinds = {1: "to", 2: "cc", 3: "bcc"}
        want["recipients"] = [{"name": r["name"], "email": r["email"], "type": kinds[r["type"]]}
                              for r in extra["recipients"]]
    attachments = []
    embedded = iter(extra.get("embedded_top", []))
    for i in range(pst_msg.number_of_attachments):
        a = pst_msg.get_attachment(i)
        e = pst_entries(a)
        method = struct.unpack("<I", e.get((0x3705, 0x0003), b"\1\0\0\0"))[0]
        if method == 5:
            attachments.append({"embedded": {"subject": next(embedded)} if "embedded_top" in extra else {}})
            continue
        if method in (2, 3, 4, 7):  # no data to compare
            attachments.append({"name": pst_text(e, 0x3707, cp) or pst_text(e, 0x3704, cp)})
            continue
        path = os.path.join(files, "%d-%d" % (id(pst_msg), i))
        with open(path, "wb") as f:
            f.write(a.read_buffer(a.size) if a.size else b"")
        attachments.append({"name": pst_text(e, 0x3707, cp) or pst_text(e, 0x3704, cp), "file": path})
    want["attachments"] = attachments
    return want


def run(command):
    p = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def check_readers(msg_path, want, files, where):
    expect = os.path.join(files, "expect.json")
    with open(expect, "w", encoding="utf-8") as f:
        json.dump(want, f, ensure_ascii=False)
    status, out = run(["/usr/bin/python3", os.path.join(READERS, "check_structure.py"), msg_path])
    if status:
        fault(where, "olefile structure: " + out)
    status, out = run(["olecfinfo", msg_path])
    if status:
        fault(where, "olecfinfo: " + out)
    status, out = run(["node", os.path.join(READERS, "check_msgreader.js"), expect, msg_path])
    if status:
        fault(where, "msgreader: " + out)
    eml = os.path.join(files, "out.eml")
    if os.path.exists(eml):
        os.remove(eml)
    status, out = run(["msgconvert", "--outfile", eml, msg_path])
    if status or not os.path.exists(eml):
        fault(where, "msgconvert: " + out)
    else:
        status, out = run(["/usr/bin/python3", os.path.join(READERS, "check_eml.py"), expect, eml])
        if status:
            fault(where, "msgconvert: " + out)


def check_manifest(root, msg_files, folders):
    """Every file listed as written with its size, SHA-256 and PST folder."""
    listed = {}
    with open(os.path.join(root, "manifest.csv"), newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    for row in rows[1:]:
        if row[-1] == "written":
            listed[row[5]] = (int(row[6]), row[7])
            want = folders.get(os.path.join(root, row[5]))
            if want is not None and row[0] != want.replace("/", "\\"):
                fault("manifest", "%s: folder %r, PST %r" % (row[5], row[0], want))
        elif row[-1] != "embedded":
            fault("manifest", "row %r not written" % (row,))
    for path in msg_files:
        rel = os.path.relpath(path, root)
        data = open(path, "rb").read()
        if listed.get(rel) != (len(data), hashlib.sha256(data).hexdigest()):
            fault("manifest", "%s listed as %r" % (rel, listed.get(rel)))
    if len(listed) != len(msg_files):
        fault("manifest", "%d rows written, %d files" % (len(listed), len(msg_files)))


def main():
    pst_path, root = sys.argv[1], sys.argv[2]
    extra = json.load(open(sys.argv[3], encoding="utf-8")) if len(sys.argv) > 3 else {}
    msg_files = sorted(os.path.join(d, n) for d, _, names in os.walk(root) for n in names if n.endswith(".msg"))
    by_subject = {}
    for path in msg_files:
        ole = olefile.OleFileIO(path)
        subject = MsgNode(ole, "", 32).text(SUBJECT)
        if subject in by_subject:
            fault(path, "subject %r also in %s" % (subject, by_subject[subject][0]))
        by_subject[subject] = (path, ole)
    pst = pypff.file()
    pst.open(pst_path)
    seen = 0
    folders = {}
    with tempfile.TemporaryDirectory() as files:
        for folder, message in pst_messages(pst.get_root_folder(), ""):
            entries = pst_entries(message)
            subject = strip_prefix(pst_text(entries, SUBJECT, codepage(entries)))
            where = "%s / %r" % (folder, subject)
            if subject not in by_subject:
                fault(where, "no MSG file")
                continue
            seen += 1
            path, ole = by_subject[subject]
            folders[path] = folder
            more = extra.get(subject or "")
            if more is None:  # an ANSI file keeps what Windows-1252 lacks as "?"
                more = next((as_ansi(v) for k, v in extra.items() if as_ansi(k) == subject), {})
            check_message(message, MsgNode(ole, "", 32), named_map(ole), more, where)
            check_readers(path, reader_expectation(message, more, files), files, where)
    if seen != len(msg_files):
        fault("output", "%d MSG files for %d messages" % (len(msg_files), seen))
    check_manifest(root, msg_files, folders)
    for f in faults[:60]:
        print(f)
    print("%d messages checked, %d differences" % (seen, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
