// Prints the lines of a TTML file as the AMLL lyric reader takes them, one a line: start and end
// in milliseconds, then each word as start-end:text.
import { readFileSync } from 'node:fs';
import { DOMParser } from '@xmldom/xmldom';
import { TTMLParser, toAmllLyrics } from '@applemusic-like-lyrics/ttml';

const text = readFileSync(process.argv[2], 'utf8');
const parsed = new TTMLParser({ domParser: new DOMParser() }).parse(text);
for (const line of toAmllLyrics(parsed).lines) {
    const words = line.words.map((word) => `${word.startTime}-${word.endTime}:${word.word}`);
    console.log([line.startTime, line.endTime, ...words].join(' '));
}
