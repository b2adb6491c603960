#!/usr/bin/env python3
"""Writes the seed corpora of fuzz/html_fuzz and fuzz/css_fuzz from the cases
of the reader tests (the HTML tokenizer, reader and writer tables and the CSS
tables).

    python3 tools/seeds/make_html_css_seeds.py fuzz/corpus

HTML seeds: an options byte (bit 0 wide, 1 multiline, 2 condensed white
space, 3 image list, 4 CR separator, 5 style sheet, 6 four-byte characters),
then with a style sheet its length in two bytes and the CSS, then the HTML.
CSS seeds: a form byte (bit 0 wide) and the CSS.
"""
import os
import struct
import sys

HTML = [
    '&AMP;&Lt;x&amp y&#65z&#x41;&#X41',
    '&#65', '&#x41', 'a&#0;b&#xD800;&#x110000;&#99999999999;&#4294967295;',
    '<P>a<P>b</P>', '<B>x</I>y</B>z', '<P><B>x</P>y', 'a  \n b<P> </P>',
    '<FONT SIZE="+3">a<FONT SIZE="-3" COLOR="#F00">b',
    '<FONT LETTERSPACING="1,5" KERNING="0">b</FONT><FONT FACE="A,B" ALPHA="#80" KERNING="2" LETTERSPACING="1.25">a</FONT>'
    '<FONT LETTERSPACING="5000" SIZE="4000">c</FONT>',
    'ab<FONT SIZE=3>x</FONT>y', '<FONT SIZE COLOR="#FF0000">x', 'a<!-- b <B>c</B>', 'a<!-- b -> c -->d',
    'a<BR>b<SBR/>c', 'a<TAB>b', '<A HREF="u" TARGET="_blank">x</A>y',
    '<P ALIGN="center"><I><U>a</U></I></P><P ALIGN="middle">b</P>', 'x<LI>a</LI><LI ALIGN="right">b</LI>',
    '<TEXTFORMAT INDENT="-5" BLOCKINDENT="3" LEADING="-2" LEFTMARGIN="4" RIGHTMARGIN="-1" TABSTOPS="[10,,30]">'
    '<P>a</P></TEXTFORMAT>',
    '<TEXTFORMAT TABSTOPS=" 5 , 6,x,7"><P>a</P></TEXTFORMAT>',
    '<A HREF="l">a<IMG SRC="p.png" ID="i" WIDTH="10" HEIGHT="-1" VSPACE="-2" HSPACE="3" ALIGN="left"></A>b',
    '<P CLASS="big">a</P><P ALIGN="left" CLASS="big">b</P><SPAN CLASS="red">c</SPAN>',
    '<A>a</A><A HREF="u">b</A>', 'x<secret>hidden</secret>y<para>z</para>w',
    '<B>a</B><BR><BR>', '<br/>x<br />', '<p/ x>', '</b >x', 'x</b', '< b>x', '<a =\"1\">', '<b<i>',
    '<a href=\'x"y\'>', 'a<!DOCTYPE x>b<!-- c -->d', '<U>' * 300 + 'x',
    '<TEXTFORMAT LEADING="-2"><P ALIGN="JUSTIFY"><FONT FACE="&lt;&quot;&amp;&apos;&gt;" SIZE="64" COLOR="#87BC6D" '
    'LETTERSPACING="-4.500000" ALPHA="#D8" KERNING="0"><B>b\u00e9\u4e2d\t&amp;</B></FONT></P></TEXTFORMAT>',
]
CSS = 'P{font-style:italic} .big{font-size:20;text-align:right} .red{color:#FF0000;text-align:center} ' \
      'a{font-weight:bold} a:link{text-decoration:underline} secret{display:none} para{display:block}'

CSS_CASES = [
    'p { color: #FF0000; }\np { font-size: 12; }', 'p, .note { font-weight: bold; }',
    'a:link { text-decoration: underline; }', 'a :link { text-decoration: underline; }',
    'p { color: #00FF00; }\n/* note */\nq { color: #0000FF; }', 'p { COLOR: #FF0000; font-weight: BOLD; }',
    '.a { font-size: 12px; } .b { font-size: 12pt; }', 'p { font-size: 0; }', 'p { color: #F00; }',
    'p { font-family: "Times New Roman", Quillon; }', 'p { font-family: Times New Roman; }',
    "p { font-family: 'Times New Roman'; }", 'p { color:; font-style: italic; kerning:  }', '',
    '.s { display: none; display: Blocky; kerning: TRUE; letter-spacing: 5000; margin-left: 7.9px; '
    'margin-right: 99999; text-align: justify; text-decoration: none; text-indent: 12 }',
    'p{x:1 2} * {} p q {}', CSS,
]


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'fuzz/corpus'
    for i, html in enumerate(HTML):
        utf8 = html.encode('utf-8')
        write(os.path.join(out, 'html'), 'case%02d_utf8' % i, bytes([0x02 | 0x08]) + utf8)
        wide = html.encode('utf-16-le')
        write(os.path.join(out, 'html'), 'case%02d_wide' % i, bytes([0x01 | 0x02 | 0x04]) + wide)
        css = CSS.encode('utf-8')
        write(os.path.join(out, 'html'), 'case%02d_styled' % i,
              bytes([0x02 | 0x08 | 0x10 | 0x20]) + struct.pack('<H', len(css)) + css + utf8)
    wide4 = HTML[0].encode('utf-32-le')
    write(os.path.join(out, 'html'), 'wide4', bytes([0x01 | 0x40 | 0x02]) + wide4)
    for i, css in enumerate(CSS_CASES):
        write(os.path.join(out, 'css'), 'case%02d_utf8' % i, b'\x00' + css.encode('utf-8'))
        write(os.path.join(out, 'css'), 'case%02d_wide' % i, b'\x01' + css.encode('utf-16-le'))
    # Style-sheet files: each signature, a pair, lone surrogates and an odd last byte.
    files = {
        'file_utf8': CSS.encode('utf-8'),
        'file_utf8_sig': b'\xef\xbb\xbf' + CSS.encode('utf-8'),
        'file_utf16le': b'\xff\xfe' + CSS.encode('utf-16-le'),
        'file_utf16be': b'\xfe\xff' + CSS.encode('utf-16-be'),
        'file_pair_be': b'\xfe\xff' + 'p{font-family:\U0001F600}'.encode('utf-16-be'),
        'file_lone_le': b'\xff\xfe' + 'p{color:#F00}'.encode('utf-16-le') + b'\x00\xd8p\x00\x00\xdc',
        'file_odd_be': b'\xfe\xff' + 'p{}'.encode('utf-16-be') + b'\x00',
    }
    for name, data in files.items():
        write(os.path.join(out, 'css'), name, b'\x02' + data)


if __name__ == '__main__':
    main()
