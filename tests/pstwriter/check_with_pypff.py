#!/usr/bin/python3
"""Reads a PST with pypff (libpff's Python binding) and compares it with the
JSON expectation the C++ test wrote from the builder: folders, items, every
property, bodies and attachment data. Prints each difference; exits 1 if
there is any."""
import json
import sys
import zlib

import pypff

problems = []


def decode(expected):
    if "hex" in expected:
        return bytes.fromhex(expected["hex"])
    return expected  # {"size", "crc32"}


def same(got, expected):
    want = decode(expected)
    if isinstance(want, bytes):
        return got == want
    return got is not None and len(got) == want["size"] and zlib.crc32(got) == want["crc32"]


def entries(item):
    found = {}
    if item.number_of_record_sets:
        for e in item.get_record_set(0).entries:
            found[(e.entry_type, e.value_type)] = e.data or b""
    return found


def check_props(item, props, where):
    found = entries(item)
    for prop_id, prop_type, expected in props:
        key = (prop_id, prop_type)
        if key not in found:
            problems.append("%s: property %04X%04X missing" % (where, prop_id, prop_type))
        elif not same(found[key], expected):
            problems.append("%s: property %04X%04X differs" % (where, prop_id, prop_type))
    return found


def check_bodies(message, found, where):
    # The decoded plain body must be the stored text: UTF-16 in Unicode
    # files, Windows-1252 in ANSI ones.
    for string_type, encoding in ((0x1F, "utf-16-le"), (0x1E, "cp1252")):
        if (0x1000, string_type) in found:
            plain = (message.plain_text_body or b"").rstrip(b"\0").decode("utf-8")
            if plain.encode(encoding) != found[(0x1000, string_type)]:
                problems.append("%s: plain text body differs" % where)
    if (0x1013, 0x102) in found:
        if (message.html_body or b"").rstrip(b"\0") != found[(0x1013, 0x102)].rstrip(b"\0"):
            problems.append("%s: HTML body differs" % where)
    if (0x1009, 0x102) in found and not message.rtf_body:
        problems.append("%s: RTF body not decoded" % where)


def check_message(message, expected, where):
    found = check_props(message, expected["props"] + expected["named"], where)
    check_bodies(message, found, where)
    attachments = expected["attachments"]
    if message.number_of_attachments != len(attachments):
        problems.append("%s: %d attachments, expected %d" % (where, message.number_of_attachments, len(attachments)))
        return
    for i, want in enumerate(attachments):
        at = "%s / attachment %d" % (where, i)
        attachment = message.get_attachment(i)
        check_props(attachment, want["props"], at)
        if want["data"] is not None:
            data = attachment.read_buffer(attachment.size) if attachment.size else b""
            if not same(data, want["data"]):
                problems.append("%s: data differs" % at)


def check_folder(folder, expected, where):
    found = check_props(folder, expected["props"], where)
    named = (0x3001, 0x1F) in found or (0x3001, 0x1E) in found
    if not any(p[0] == 0x3001 for p in expected["props"]) and named:
        problems.append("%s: has a name, expected none" % where)
    if folder.number_of_sub_messages != len(expected["messages"]):
        problems.append("%s: %d messages, expected %d" % (where, folder.number_of_sub_messages, len(expected["messages"])))
    else:
        for i, want in enumerate(expected["messages"]):
            check_message(folder.get_sub_message(i), want, "%s / message %d" % (where, i))
    if folder.number_of_sub_folders != len(expected["folders"]):
        problems.append("%s: %d folders, expected %d" % (where, folder.number_of_sub_folders, len(expected["folders"])))
    else:
        for i, want in enumerate(expected["folders"]):
            check_folder(folder.get_sub_folder(i), want, "%s / %d" % (where, i))


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        expected = json.load(f)
    pst = pypff.file()
    pst.open(sys.argv[2])
    check_folder(pst.get_root_folder(), expected["root"], "root")
    for p in problems[:50]:
        print(p)
    print("pypff: %d differences" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
