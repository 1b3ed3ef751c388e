// Reads an MSG file with @kenjiuno/msgreader and compares it with an
// expectation file written by the tests.
//
// usage: node check_msgreader.js EXPECT.json FILE.msg
// EXPECT: { subject, senderName, senderEmail, body, html (a part of it, read
//   in the code page PR_INTERNET_CPID names),
//   messageClass, rtf (the RTF text PR_RTF_COMPRESSED must give back),
//   fields: { msgreader field: value },
//   recipients: [{ name, email, type: "to" | "cc" | "bcc" }],
//   attachments: [{ name, file (path whose bytes the data must equal; none
//                   for an attachment by reference) } |
//                 { name, embedded: EXPECT }] }
// Absent keys are not checked. Prints each mismatch; exit status 1 when any.
'use strict';
const fs = require('fs');
const path = require('path');
const MsgReader = require('@kenjiuno/msgreader').default;
const { decompressRTF } = require('@kenjiuno/decompressrtf');

const expect = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const reader = new MsgReader(fs.readFileSync(process.argv[3]));
const data = reader.getFileData();
const faults = [];

// The WHATWG label of a Windows code page, for the HTML body's bytes.
function codePageLabel(cp) {
  const named = { 65001: 'utf-8', 20127: 'us-ascii', 20866: 'koi8-r', 21866: 'koi8-u', 866: 'ibm866', 874: 'windows-874',
    932: 'shift_jis', 936: 'gbk', 949: 'euc-kr', 950: 'big5', 54936: 'gb18030', 51932: 'euc-jp', 50220: 'iso-2022-jp' };
  if (named[cp]) return named[cp];
  if (cp >= 1250 && cp <= 1258) return `windows-${cp}`;
  if (cp >= 28591 && cp <= 28606) return `iso-8859-${cp - 28590}`;
  return 'utf-8';
}

// Node's decoder reads windows-1252 as Latin-1; its 0x80-0x9F are these.
const CP1252_HIGH = [0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160, 0x2039, 0x152,
  0x8D, 0x17D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x2DC, 0x2122, 0x161, 0x203A, 0x153,
  0x9D, 0x17E, 0x178];

function decodeCodePage(bytes, cp) {
  if (cp !== 1252) return new TextDecoder(codePageLabel(cp)).decode(bytes);
  const out = [];
  for (const b of bytes) out.push(String.fromCharCode(b >= 0x80 && b < 0xA0 ? CP1252_HIGH[b - 0x80] : b));
  return out.join('');
}

function same(where, want, got) {
  if (want !== undefined && want !== got) faults.push(`${where}: want ${JSON.stringify(want)}, got ${JSON.stringify(got)}`);
}

function check(where, want, got) {
  if (got.error) {
    faults.push(`${where}: ${got.error}`);
    return;
  }
  for (const key of ['subject', 'senderName', 'senderEmail', 'body', 'messageClass']) same(`${where}.${key}`, want[key], got[key]);
  for (const [key, value] of Object.entries(want.fields || {})) same(`${where}.${key}`, value, got[key]);
  if (want.html !== undefined) {
    const html = got.html ? decodeCodePage(Buffer.from(got.html), got.internetCodepage) : (got.bodyHtml || '');
    if (!html.includes(want.html)) faults.push(`${where}.html lacks ${JSON.stringify(want.html)}`);
  }
  if (want.rtf !== undefined) {
    if (!got.compressedRtf) faults.push(`${where}: no compressed RTF`);
    else same(`${where}.rtf`, want.rtf, Buffer.from(decompressRTF(Array.from(got.compressedRtf))).toString('latin1'));
  }
  if (want.recipients) {
    const rs = got.recipients || [];
    same(`${where}.recipients.length`, want.recipients.length, rs.length);
    want.recipients.forEach((r, i) => {
      if (!rs[i]) return;
      same(`${where}.recipients[${i}].name`, r.name, rs[i].name);
      same(`${where}.recipients[${i}].email`, r.email, rs[i].email);
      same(`${where}.recipients[${i}].type`, r.type, rs[i].recipType);
    });
  }
  if (want.attachments) {
    const as = got.attachments || [];
    same(`${where}.attachments.length`, want.attachments.length, as.length);
    want.attachments.forEach((a, i) => {
      const g = as[i];
      if (!g) return;
      if (a.embedded) {
        if (!g.innerMsgContent) faults.push(`${where}.attachments[${i}] is not an embedded message`);
        else check(`${where}.attachments[${i}]`, a.embedded, g.innerMsgContentFields);
        return;
      }
      same(`${where}.attachments[${i}].name`, a.name, g.fileName);
      if (a.file === undefined) return;  // an attachment by reference has no data
      const content = Buffer.from(reader.getAttachment(g).content);
      const wantBytes = fs.readFileSync(a.file);
      if (!content.equals(wantBytes)) faults.push(`${where}.attachments[${i}]: ${content.length} bytes differ from ${path.basename(a.file)} (${wantBytes.length})`);
    });
  }
}

check('message', expect, data);
for (const f of faults) console.log(f);
process.exit(faults.length ? 1 : 0);
