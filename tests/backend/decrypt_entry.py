#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Arcavel developers
# SPDX-License-Identifier: BSD-3-Clause

"""Decrypts one stored entry without Arcavel, from the files alone, as README.md describes them.

Usage: decrypt_entry.py KEY_ENTRY_FILE SETTINGS_INI KEY

KEY_ENTRY_FILE is the host key store's file of the entry's alias, SETTINGS_INI the QSettings
INI file holding KEY/data. Writes the payload to standard output, and to standard error the form
it was stored in ("single block" or "hybrid") on one line and, for the hybrid form, the AES key
and the nonce in hex on the next. Exits non-zero when anything does not check out.
"""

import struct
import sys

from cryptography import x509
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.serialization import load_der_private_key

NONCE_SIZE = 12
TAG_SIZE = 16
AES_KEY_SIZE = 32


def fail(why):
    sys.exit("decrypt_entry.py: " + why)


def read_private_key(path):
    """The private key of a host key-store entry file, checked against its certificate."""
    data = open(path, "rb").read()
    # Big-endian: magic "AVKS", u16 version 1, alias (i32 count + UTF-16 code units),
    # i64 creation time, i32 length + PKCS #8 private key, i32 length + DER certificate.
    magic, version, count = struct.unpack_from(">IHi", data, 0)
    if magic != 0x41564B53 or version != 1:
        fail("not a key entry file of version 1")
    offset = 10 + 2 * count + 8
    blocks = []
    for _ in range(2):
        (length,) = struct.unpack_from(">i", data, offset)
        offset += 4
        blocks.append(data[offset:offset + length])
        offset += length
    if offset != len(data):
        fail("trailing bytes in the key entry file")
    key = load_der_private_key(blocks[0], password=None)
    certificate = x509.load_der_x509_certificate(blocks[1])
    if certificate.public_key().public_numbers() != key.public_key().public_numbers():
        fail("the certificate is not the private key's")
    return key


def unescape(text):
    """A value as QSettings writes it into an INI file: quoted parts, C-style escapes."""
    out = []
    simple = {"a": "\a", "b": "\b", "f": "\f", "n": "\n", "r": "\r", "t": "\t", "v": "\v"}
    i = 0
    while i < len(text):
        c = text[i]
        i += 1
        if c == '"':
            continue
        if c != "\\":
            out.append(c)
            continue
        c = text[i]
        i += 1
        if c == "x" or c in "01234567":
            base, digits, value = (16, "0123456789abcdefABCDEF", 0) if c == "x" else (8, "01234567", int(c))
            while i < len(text) and text[i] in digits:
                value = value * base + int(text[i], base)
                i += 1
            out.append(chr(value))
        else:
            out.append(simple.get(c, c))
    return "".join(out)


def read_value(path, key):
    """The bytes stored under key + "/data"."""
    group = None
    for line in open(path, encoding="latin-1").read().splitlines():
        if line.startswith("[") and line.endswith("]"):
            group = line[1:-1]
        elif group == key and line.startswith("data="):
            value = unescape(line[len("data="):])
            if not (value.startswith("@ByteArray(") and value.endswith(")")):
                fail("the value is not a byte array")
            return value[len("@ByteArray("):-1].encode("latin-1")
    fail("no value " + key + "/data")


def main():
    if len(sys.argv) != 4:
        fail("usage: decrypt_entry.py KEY_ENTRY_FILE SETTINGS_INI KEY")
    key = read_private_key(sys.argv[1])
    value = read_value(sys.argv[2], sys.argv[3])
    block_size = (key.key_size + 7) // 8
    if len(value) == block_size:
        form = "single block"
        payload = key.decrypt(value, padding.PKCS1v15())
    elif len(value) >= block_size + NONCE_SIZE + TAG_SIZE:
        form = "hybrid"
        block = value[:block_size]
        aes_key = key.decrypt(block, padding.PKCS1v15())
        if len(aes_key) != AES_KEY_SIZE:
            fail("the RSA block does not hold a 256-bit key")
        nonce = value[block_size:block_size + NONCE_SIZE]
        # The RSA block is the additional data; the tag ends the ciphertext.
        payload = AESGCM(aes_key).decrypt(nonce, value[block_size + NONCE_SIZE:], block)
    else:
        fail("a value of %d bytes has neither form" % len(value))
    sys.stdout.buffer.write(payload)
    sys.stderr.write(form + "\n")
    if form == "hybrid":
        sys.stderr.write("key %s nonce %s\n" % (aes_key.hex(), nonce.hex()))


if __name__ == "__main__":
    main()
