#!/usr/bin/env python3
"""Checks the text model's HTML reader and writer against Python's own HTML
parser (html.parser), through the dump tool tools/probes/html_dump_main.cpp.

    html_parser_reference.py <path to html_dump>

Reading: for well-formed inputs, the decoded text and each character's bold,
italic, underline and link agree with what html.parser sees (a </p>, </li> or
<br> is a line break; the flags of line breaks are not compared, since the
reader gives a break the format of the text before it).

Writing: html.parser reads every writer output as balanced markup, and gets
back each attribute value (link, face, image source and id) and the text
exactly, whatever characters they hold.

Nested fonts: for texts of runs that differ in face, size and colour, each
character's face, size and colour, taken from the innermost FONT element that
gives it as html.parser nests them, is the one its run was written with.
"""
import html.parser
import json
import random
import subprocess
import sys

READ_CASES = [
    'plain text',
    '<b>bold</b> and <i>italic <u>both</u></i> after',
    '<p>one</p><p>two <b>2</b></p>',
    '<a href="http://x/?a=1&amp;b=2">link &amp; more</a> after',
    '<font face="Quillon" size="12" color="#FF0000"><b>x</b>y</font>z',
    '&lt;tag&gt; &quot;q&quot; &apos;a&apos; &nbsp;nb &#65;&#x42; &AMP;',
    '<p align="center">c</p><li>item <u>u</u></li>',
    'line<br>break<br/>end',
    '<textformat indent="5" tabstops="[10,20]"><p>t</p></textformat>',
    'unicode \u00e9 \u4e2d \U0001F600 &#x1F600;',
    "<b><a href='u'>x<i>y</i></a>z</b>",
    '<span class="c">s</span><unknown>t</unknown>',
    'a<!-- comment <b>not</b> -->b',
    'a\tb <U>under</U>',
    '<A HREF="q&quot;&lt;&apos;&gt;">quoted</A>',
    '<TEXTFORMAT><P ALIGN="LEFT"><FONT FACE="A" SIZE="12" COLOR="#000000" KERNING="0"><B>x</B><I>y</I></FONT></P>'
    '</TEXTFORMAT><TEXTFORMAT><LI ALIGN="LEFT"><FONT FACE="A" SIZE="12" COLOR="#000000" KERNING="0">'
    '<A HREF="l"><U>z</U></A></FONT></LI></TEXTFORMAT>',
]

VALUES = [
    'plain', 'with "double" quotes', "with 'apostrophes'", 'a&b&amp;c', '<tag attr="x">', 'x > y',
    'mixed "\'<>& all', '\u00e9\u4e2d\U0001F600', 'non\u00a0breaking', 'http://x/?a=1&b=2#f', 'spaces  and\ttab',
    '&#65;&lt;', '',
]


class Reference(html.parser.HTMLParser):
    """Text and per-character (bold, italic, underline, link), as the dialect means them."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = []
        self.flags = []
        self.stack = []

    def state(self):
        tags = [t for t, _ in self.stack]
        link = None
        for t, attrs in self.stack:
            if t == 'a' and 'href' in attrs:
                link = attrs['href'] or None
        return ['b' in tags, 'i' in tags, 'u' in tags, link]

    def newline(self):
        self.text.append('\n')
        self.flags.append(None)

    def handle_starttag(self, tag, attrs):
        if tag == 'br':
            self.newline()
            return
        self.stack.append((tag, dict(attrs)))

    def handle_startendtag(self, tag, attrs):
        if tag == 'br':
            self.newline()

    def handle_endtag(self, tag):
        while self.stack:
            t, _ = self.stack.pop()
            if t == tag:
                break
        if tag in ('p', 'li'):
            self.newline()

    def handle_data(self, data):
        for c in data:
            if c == '\r':
                c = '\n'
            self.text.append(c)
            self.flags.append(None if c == '\n' else self.state())


class Collector(html.parser.HTMLParser):
    """Every tag with its attributes, and the text, of a writer output."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []
        self.text = ''
        self.open = []
        self.balanced = True

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))
        if tag != 'img':
            self.open.append(tag)

    def handle_endtag(self, tag):
        if not self.open or self.open.pop() != tag:
            self.balanced = False

    def handle_data(self, data):
        self.text += data


class FontNesting(html.parser.HTMLParser):
    """Per character, the (face, size, colour) of the FONT elements around it."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.fonts = []
        self.open = []
        self.chars = []
        self.balanced = True

    def handle_starttag(self, tag, attrs):
        self.open.append(tag)
        if tag == 'font':
            self.fonts.append(dict(attrs))

    def handle_endtag(self, tag):
        if not self.open or self.open.pop() != tag:
            self.balanced = False
        if tag == 'font' and self.fonts:
            self.fonts.pop()

    def value(self, name):
        for attrs in reversed(self.fonts):
            if name in attrs:
                return attrs[name]
        return None

    def handle_data(self, data):
        for c in data:
            self.chars.append((c, self.value('face'), self.value('size'), self.value('color')))


def font_runs():
    """Texts of runs drawn from few values, so that neighbours share some."""
    rng = random.Random(20261216)
    faces = ['Quillon', 'Serif & "Co"', 'été']
    records = []
    for _ in range(200):
        runs = []
        for _ in range(rng.randint(1, 7)):
            runs.append((rng.choice(faces), str(rng.choice([10, 12, 20])),
                         rng.choice(['000000', 'FF0000', '00A0FF']), rng.choice(['a', 'bc', 'd<e', 'f g'])))
        records.append(runs)
    return records


def run(tool, mode, records):
    data = b'\0'.join(r.encode('utf-8') for r in records)
    out = subprocess.run([tool, mode], input=data, stdout=subprocess.PIPE, check=True).stdout.decode('utf-8')
    lines = [json.loads(line) for line in out.splitlines()]
    if len(lines) != len(records):
        raise SystemExit('%s: %d records in, %d out' % (mode, len(records), len(lines)))
    return lines


def main():
    tool = sys.argv[1]
    failures = 0

    for case, ours in zip(READ_CASES, run(tool, 'read', READ_CASES)):
        ref = Reference()
        ref.feed(case)
        ref.close()
        expected = ''.join(ref.text)
        if ours['text'] != expected:
            print('read %r: text %r, html.parser %r' % (case, ours['text'], expected))
            failures += 1
            continue
        for i, (mine, theirs) in enumerate(zip(ours['chars'], ref.flags)):
            if theirs is not None and mine != theirs:
                print('read %r: character %d %r is %r, html.parser %r' % (case, i, expected[i], mine, theirs))
                failures += 1
                break

    records = []
    for i, v in enumerate(VALUES):
        w = VALUES[(i + 3) % len(VALUES)]
        records.append('\x1f'.join([v, w or 'face', VALUES[(i + 5) % len(VALUES)], VALUES[(i + 7) % len(VALUES)],
                                    'text ' + VALUES[(i + 1) % len(VALUES)]]))
    for record, output in zip(records, run(tool, 'write', records)):
        link, face, src, ident, text = record.split('\x1f')
        c = Collector()
        c.feed(output)
        c.close()
        problems = []
        if not c.balanced or c.open:
            problems.append('unbalanced markup')
        anchors = [a for t, a in c.tags if t == 'a']
        fonts = [a for t, a in c.tags if t == 'font']
        images = [a for t, a in c.tags if t == 'img']
        if link and [a.get('href') for a in anchors] != [link, link]:
            problems.append('links %r' % [a.get('href') for a in anchors])
        if not link and anchors:
            problems.append('unexpected link')
        if [f.get('face') for f in fonts] != [face]:
            problems.append('faces %r' % [f.get('face') for f in fonts])
        if len(images) != 1 or images[0].get('src') != src or images[0].get('id', '') != ident:
            problems.append('image %r' % images)
        if c.text != text:
            problems.append('text %r' % c.text)
        if problems:
            print('write %r -> %s: %s' % (record, output, '; '.join(problems)))
            failures += 1

    texts = font_runs()
    outputs = run(tool, 'runs', ['\x1e'.join('\x1f'.join(r) for r in runs) for runs in texts])
    for runs, output in zip(texts, outputs):
        c = FontNesting()
        c.feed(output)
        c.close()
        expected = [(ch, face, size, '#' + colour) for face, size, colour, text in runs for ch in text]
        if not c.balanced or c.open or c.chars != expected:
            print('runs %r -> %s: characters %r' % (runs, output, c.chars))
            failures += 1

    print('%d read cases, %d written records, %d texts of runs, %d failures' %
          (len(READ_CASES), len(records), len(texts), failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
