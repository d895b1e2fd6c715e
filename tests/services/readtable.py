"""Reads a table file back with independent readers and prints it as JSON.

XLSX through openpyxl: every cell as "s:text", "n:number" (the shortest
decimal of the stored number), "d:ISO date-time", "f:formula" or "" for an
empty cell,
plus the number formats of the data cells, the header's boldness, the frozen
pane, the column widths and the sheet's name. CSV through the csv module:
the fields as text, and whether the file starts with a UTF-8 byte order mark.
"""
import csv
import datetime
import decimal
import json
import re
import sys


def xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]

    def cell(c):
        value = c.value
        if c.data_type == "f":
            return "f:" + str(value)
        if value is None:
            return ""
        if isinstance(value, bool):
            return "b:%s" % value
        if isinstance(value, (int, float)):
            return "n:" + format(decimal.Decimal(repr(value)).normalize(), "f")
        if isinstance(value, datetime.datetime):
            return "d:" + value.isoformat()
        # openpyxl leaves the escapes of control characters in inline strings
        # ("_x000D_"), which spreadsheet programs turn back into the character.
        return "s:" + re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), str(value))

    rows = [[cell(c) for c in row] for row in sheet.iter_rows()]
    formats = [[c.number_format for c in row] for row in sheet.iter_rows(min_row=2)]
    widths = [sheet.column_dimensions[chr(ord("A") + i)].width for i in range(sheet.max_column)]
    return {
        "sheet": sheet.title,
        "rows": rows,
        "formats": formats,
        "bold": [bool(c.font.b) for c in sheet[1]],
        "freeze": sheet.freeze_panes,
        "widths": widths,
    }


def csv_file(path):
    with open(path, "rb") as f:
        bom = f.read(3) == b"\xef\xbb\xbf"
    with open(path, newline="", encoding="utf-8-sig") as f:
        rows = list(csv.reader(f, delimiter=";"))
    return {"bom": bom, "rows": rows}


path = sys.argv[1]
print(json.dumps(xlsx(path) if path.endswith(".xlsx") else csv_file(path)))
