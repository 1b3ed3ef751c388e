#!/usr/bin/python3
"""Compares the e-mail msgconvert made of an MSG file with an expectation file.

usage: check_eml.py EXPECT.json FILE.eml
Uses subject, senderName, senderEmail, body, html (a part of the HTML body,
read in the charset msgconvert gives it), recipients (e-mail addresses in
To/Cc) and attachments (name and bytes; an embedded message by its subject)
of the expectation (see check_msgreader.js). Exit status 1 on a mismatch.
"""
import email
import email.policy
import json
import sys


def main():
    want = json.load(open(sys.argv[1], encoding="utf-8"))
    msg = email.message_from_binary_file(open(sys.argv[2], "rb"), policy=email.policy.default)
    faults = []
    if "subject" in want and str(msg["Subject"] or "") != want["subject"]:
        faults.append(f"subject: {msg['Subject']!r} != {want['subject']!r}")
    sender = str(msg["From"] or "")
    for key in ("senderName", "senderEmail"):
        if want.get(key) and want[key] not in sender:
            faults.append(f"From {sender!r} lacks {want[key]!r}")
    heads = {"to": str(msg["To"] or ""), "cc": str(msg["Cc"] or "")}
    for r in want.get("recipients", []):
        field = heads.get(r.get("type", "to"))
        if field is not None and r.get("email") and r["email"] not in field:
            faults.append(f"{r.get('type')} {field!r} lacks {r['email']!r}")
    if "body" in want:
        part = msg.get_body(preferencelist=("plain",))
        text = (part.get_content() if part else "").replace("\r\n", "\n")
        wanted_body = want["body"].replace("\r\n", "\n").strip()
        if wanted_body not in text:
            # msgconvert 0.921 encodes a Unicode body to UTF-8 twice; undo that
            # once so the check still sees every character.
            try:
                text = text.encode("latin-1").decode("utf-8")
            except (UnicodeEncodeError, UnicodeDecodeError):
                pass
        if wanted_body not in text:
            faults.append(f"body {text[:80]!r} lacks {want['body'][:80]!r}")
    if "html" in want:
        part = msg.get_body(preferencelist=("html",))
        text = part.get_content() if part else ""
        if part and want["html"].strip() not in text:
            # msgconvert 0.921 gives HTML in another code page as the UTF-8 of
            # its bytes taken for Latin-1, under the right charset; undo that.
            try:
                raw = part.get_payload(decode=True).decode("utf-8").encode("latin-1")
                text = raw.decode(part.get_content_charset() or "utf-8")
            except (UnicodeError, LookupError):
                pass
        if want["html"].strip() not in text:
            faults.append(f"HTML {text[:80]!r} lacks {want['html'][:80]!r}")
    parts = [p for p in msg.walk() if p.get_content_disposition() == "attachment"
             or p.get_content_type() == "message/rfc822"]
    wanted = want.get("attachments", [])
    if len(parts) < len(wanted):
        faults.append(f"{len(parts)} attachments, want {len(wanted)}")
    for a, p in zip(wanted, parts):
        if "embedded" in a:
            if p.get_content_type() != "message/rfc822":
                faults.append(f"attachment {a.get('name')!r} is {p.get_content_type()}")
                continue
            inner = p.get_payload()[0] if p.is_multipart() else p.get_content()
            sub = a["embedded"].get("subject")
            if sub is not None and str(inner["Subject"] or "") != sub:
                faults.append(f"embedded subject {inner['Subject']!r} != {sub!r}")
            continue
        if a.get("name") and p.get_filename() != a["name"]:
            faults.append(f"attachment name {p.get_filename()!r} != {a['name']!r}")
        if "file" in a and p.get_payload(decode=True) != open(a["file"], "rb").read():
            faults.append(f"attachment {a.get('name')!r} bytes differ")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
