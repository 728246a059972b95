// Texts the host shows or logs, made into one short, clean line.
package com.velmora.quillory;

/**
 * A text arriving from the game may be of any length and hold anything; what the host draws in a
 * toast or writes to its log is one line of at most LIMIT characters without control characters.
 */
final class OneLine {
    /** Characters (code points, not UTF-16 units) kept of a text. */
    static final int LIMIT = 300;

    private OneLine() {}

    /**
     * The text with tabs and line breaks turned into spaces, other control characters and unpaired
     * surrogates left out, cut after LIMIT characters; a surrogate pair is kept whole or not at all.
     * Only the part that is kept is looked at, so a huge text costs no more than a short one.
     */
    static String of(String text) {
        if (text == null) return "";
        StringBuilder out = new StringBuilder(Math.min(text.length(), 2 * LIMIT));
        int kept = 0;
        for (int i = 0; i < text.length() && kept < LIMIT;) {
            int c = text.codePointAt(i);
            i += Character.charCount(c);
            if (c == '\t' || c == '\n' || c == '\r' || c == 0x0b || c == 0x0c || c == 0x85 || c == 0x2028
                    || c == 0x2029) {
                out.append(' ');
            } else if (Character.isISOControl(c) || (c >= 0xd800 && c <= 0xdfff)) {
                continue;
            } else {
                out.appendCodePoint(c);
            }
            ++kept;
        }
        return out.toString();
    }
}
