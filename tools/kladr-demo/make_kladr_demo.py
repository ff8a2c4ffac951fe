#!/usr/bin/env python3
"""The demo edition of the address classifier: KLADR.DBF, STREET.DBF and DOMA.DBF in the
published dBASE III layout, code page 866, for Moscow (77) with a few rows of the Moscow region
(50) beside it.

    make_kladr_demo.py OUTDIR
"""
import datetime
import os
import struct
import sys

KLADR_FIELDS = [("NAME", 40), ("SOCR", 10), ("CODE", 13), ("INDEX", 6), ("GNINMB", 4), ("UNO", 4),
                ("OCATD", 11), ("STATUS", 1)]
STREET_FIELDS = [("NAME", 40), ("SOCR", 10), ("CODE", 17), ("INDEX", 6), ("GNINMB", 4), ("UNO", 4),
                 ("OCATD", 11)]
DOMA_FIELDS = [("NAME", 40), ("KORP", 10), ("SOCR", 10), ("CODE", 19), ("INDEX", 6), ("GNINMB", 4),
               ("UNO", 4), ("OCATD", 11)]

KLADR_ROWS = [
    ("Москва", "г", "7700000000000", "", "7700", "", "45000000000", "2"),
    ("Зеленоград", "г", "7700000200000", "124460", "7735", "", "45272000000", "0"),
    ("Московская", "обл", "5000000000000", "", "5000", "", "46000000000", "0"),
    ("Подольск", "г", "5000002300000", "142100", "5074", "", "46460000000", "0"),
    # A former name: its actuality digits are not "00", it is no object of the buffer.
    ("Старый Зеленоград", "г", "7700000200051", "124460", "7735", "", "45272000000", "0"),
]
STREET_ROWS = [
    ("Тверская", "ул", "77000000000128800", "125009", "7710", "", "45286585000"),
    ("Арбат", "ул", "77000000000071700", "119002", "7704", "", "45286552000"),
    ("Ленинский", "пр-кт", "77000000000161300", "119071", "7736", "", "45293578000"),
    ("Каретный Б.", "пер", "77000000000136800", "127051", "7707", "", "45286580000"),
    ("Центральный", "пр-кт", "77000002000003400", "124482", "7735", "", "45272000000"),
    ("Садовая", "ул", "50000023000011500", "142100", "5074", "", "46460000000"),
]
DOMA_ROWS = [
    ("1,3,5,7,9", "", "ДОМ", "7700000000012880001", "125009", "7710", "", "45286585000"),
    ("12", "2", "ДОМ", "7700000000012880002", "125009", "7710", "", "45286585000"),
    ("1-15", "", "ДОМ", "7700000000007170001", "119002", "7704", "", "45286552000"),
    ("д'Артаньяна 3", "", "ДОМ", "7700000000016130001", "119071", "7736", "", "45293578000"),
    ("1,2", "", "ДОМ", "5000002300001150001", "142100", "5074", "", "46460000000"),
]


def write_dbf(path, fields, rows):
    now = datetime.date(2026, 12, 1)
    header_len = 32 + 32 * len(fields) + 1
    record_len = 1 + sum(n for _, n in fields)
    out = bytearray()
    out += struct.pack("<BBBBIHH20x", 3, now.year - 1900, now.month, now.day, len(rows), header_len, record_len)
    for name, size in fields:
        out += struct.pack("<11sc4xBB14x", name.encode("ascii"), b"C", size, 0)
    out += b"\r"
    for row in rows:
        out += b" "
        for (_, size), value in zip(fields, row):
            raw = value.encode("cp866")[:size]
            out += raw + b" " * (size - len(raw))
    out += b"\x1a"
    with open(path, "wb") as f:
        f.write(out)


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(outdir, exist_ok=True)
    write_dbf(os.path.join(outdir, "KLADR.DBF"), KLADR_FIELDS, KLADR_ROWS)
    write_dbf(os.path.join(outdir, "STREET.DBF"), STREET_FIELDS, STREET_ROWS)
    write_dbf(os.path.join(outdir, "DOMA.DBF"), DOMA_FIELDS, DOMA_ROWS)


if __name__ == "__main__":
    main()
