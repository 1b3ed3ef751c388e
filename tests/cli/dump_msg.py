#!/usr/bin/python3
# Reads an MSG file with olefile (independent of our writer) and prints what
# the end-to-end tests compare, as JSON: subject, sender, times, transport
# headers, recipients, attachments (name, size, SHA-256) and embedded
# messages, recursively.
import hashlib, json, struct, sys
import olefile

def props(ole, prefix, header):
    path = prefix + "__properties_version1.0"
    data = ole.openstream(path).read() if ole.exists(path) else b""
    out = {}
    for at in range(header, len(data) - 15, 16):
        tag, _flags, value = struct.unpack_from("<IIQ", data, at)
        out[tag] = value
    return out

def text(ole, prefix, tag):
    path = prefix + "__substg1.0_%08X" % tag
    return ole.openstream(path).read().decode("utf-16-le") if ole.exists(path) else None

def binary(ole, prefix, tag):
    path = prefix + "__substg1.0_%08X" % tag
    return ole.openstream(path).read() if ole.exists(path) else None

def children(ole, prefix, kind):
    seen = set()
    depth = prefix.count("/")
    for entry in ole.listdir(streams=True, storages=True):
        if len(entry) > depth and "/".join(entry[:depth]) + ("/" if depth else "") == prefix and entry[depth].startswith(kind):
            seen.add(entry[depth])
    return sorted(seen)

def message(ole, prefix, header):
    p = props(ole, prefix, header)
    m = {
        "subject": text(ole, prefix, 0x0037001F),
        "sender": text(ole, prefix, 0x0C1A001F),
        "sender_address": text(ole, prefix, 0x0C1F001F),
        "headers": text(ole, prefix, 0x007D001F),
        "body": text(ole, prefix, 0x1000001F),
        "submit": p.get(0x00390040),
        "delivery": p.get(0x0E060040),
        "recipients": [],
        "attachments": [],
    }
    for r in children(ole, prefix, "__recip_version1.0_"):
        rp = prefix + r + "/"
        m["recipients"].append({"name": text(ole, rp, 0x3001001F), "address": text(ole, rp, 0x3003001F),
                                "type": props(ole, rp, 8).get(0x0C150003)})
    for a in children(ole, prefix, "__attach_version1.0_"):
        ap = prefix + a + "/"
        item = {"name": text(ole, ap, 0x3707001F)}
        data = binary(ole, ap, 0x37010102)
        if data is not None:
            item["size"] = len(data)
            item["sha256"] = hashlib.sha256(data).hexdigest()
        if ole.exists(ap + "__substg1.0_3701000D"):
            item["message"] = message(ole, ap + "__substg1.0_3701000D/", 24)
        m["attachments"].append(item)
    return m

ole = olefile.OleFileIO(sys.argv[1])
print(json.dumps(message(ole, "", 32), ensure_ascii=False))
