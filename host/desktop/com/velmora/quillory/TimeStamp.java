// The log's time stamps, written by hand.
package com.velmora.quillory;

import java.util.TimeZone;

/**
 * "yyyy-MM-dd HH:mm:ss.SSS" in local time. Written out here rather than with java.time's
 * formatter: that formatter and the classes it draws in cost the host's VM some 4 MiB of
 * memory for one line per event.
 */
final class TimeStamp {
    private static final long DAY_MS = 86_400_000L;

    private TimeStamp() {}

    static String now() {
        return of(System.currentTimeMillis(), TimeZone.getDefault());
    }

    /** The instant (milliseconds since 1970 UTC) as the zone's wall clock showed it. */
    static String of(long millis, TimeZone zone) {
        long local = millis + zone.getOffset(millis);
        long days = Math.floorDiv(local, DAY_MS);
        int inDay = (int) Math.floorMod(local, DAY_MS);

        // Days since 1970-01-01 to a proleptic Gregorian date, counted in 400-year eras that start
        // on 0000-03-01, so that a leap day is the last day of its year.
        long z = days + 719_468;
        long era = Math.floorDiv(z, 146_097);
        long dayOfEra = z - era * 146_097;
        long yearOfEra = (dayOfEra - dayOfEra / 1_460 + dayOfEra / 36_524 - dayOfEra / 146_096) / 365;
        long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        long monthFromMarch = (5 * dayOfYear + 2) / 153;
        int day = (int) (dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
        int month = (int) (monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
        long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

        StringBuilder out = new StringBuilder(23);
        if (year < 0) out.append('-');
        pad(out, Math.abs(year), 4).append('-');
        pad(out, month, 2).append('-');
        pad(out, day, 2).append(' ');
        pad(out, inDay / 3_600_000, 2).append(':');
        pad(out, inDay / 60_000 % 60, 2).append(':');
        pad(out, inDay / 1_000 % 60, 2).append('.');
        return pad(out, inDay % 1_000, 3).toString();
    }

    private static StringBuilder pad(StringBuilder out, long value, int width) {
        String digits = Long.toString(value);
        for (int i = digits.length(); i < width; ++i) out.append('0');
        return out.append(digits);
    }
}
