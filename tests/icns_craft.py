"""Crafting ICNS files byte by byte, for the tests and the benchmark."""
import struct


def element(kind, data):
    """One element: its type, its length, its data."""
    return kind + struct.pack(">I", len(data) + 8) + data


def container(*elements):
    """A whole file of the given elements."""
    body = b"".join(elements)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def run_length(channel):
    """One channel as icons store it: runs of 3 to 130 equal bytes, and
    literal stretches of up to 128 bytes between them."""
    out, literal, i = bytearray(), bytearray(), 0

    def flush():
        while literal:
            chunk = literal[:128]
            out.append(len(chunk) - 1)
            out.extend(chunk)
            del literal[:128]

    while i < len(channel):
        run = 1
        while i + run < len(channel) and run < 130 and \
                channel[i + run] == channel[i]:
            run += 1
        if run >= 3:
            flush()
            out += bytes([run + 125, channel[i]])
        else:
            literal.extend(channel[i:i + run])
        i += run
    flush()
    return bytes(out)
