#!/usr/bin/perl
# Reads the table peers.k wrote with Perl XBase, compares every field with the values peers.k
# gives record i, and walks both indexes through XBase::Index: every record once, keys in order.
# Usage: check_xbase.pl COUNT
use strict;
use warnings;
use XBase;

my $count = shift @ARGV;
my $faults = 0;
sub fault { $faults++; print "xbase: @_\n" if $faults < 20; }

sub expected {
    my $i = shift;
    my $num = ($i * 37) % 201 - 100;
    my $note = $i == 1 ? "a" x 511 : $i == 2 ? "b" x 512 : $i == 3 ? "c" x 513 : "first $i\r\nsecond line";
    $note = "x" x 700 if $i % 7 == 0;
    $note = "re $i" if $i % 7 != 0 && $i % 5 == 0;
    my @d = gmtime(1704067200 + 86400 * $i);   # 2024-01-01 plus i days
    my $day = sprintf("%04d%02d%02d", $d[5] + 1900, $d[4] + 1, $d[3]);
    return ("Name$i", $num, $num + 0.25, $day, $i % 3 == 0 ? 1 : 0, $note);
}

my $t = XBase->new("peers.dbf") or die XBase->errstr;
fault("records " . ($t->last_record + 1) . ", expected $count") if $t->last_record + 1 != $count;
for my $r (0 .. $t->last_record) {
    my ($deleted, $name, $num, $price, $day, $flag, $note) = $t->get_record($r);
    my @want = expected($r + 1);
    my @got = ($name, $num, $price, $day, $flag ? 1 : 0, $note);
    $got[0] =~ s/ +$//;
    for my $k (0 .. $#want) {
        my $same = ($k == 1 || $k == 2) ? abs($got[$k] - $want[$k]) < 1e-9 : $got[$k] eq $want[$k];
        # This reader looks for the two end marks of a memo within one block, so a memo of
        # 511 + 512n bytes, whose marks straddle two blocks, runs on into the next block (its
        # own memos of that length too). Its text must still come first.
        if ($k == 5 && !$same && length($want[$k]) % 512 == 511) {
            $same = substr($got[$k], 0, length($want[$k]) + 1) eq $want[$k] . "\x1a";
            print "xbase: record " . ($r + 1) . ": a memo of " . length($want[$k]) .
                " bytes read on past its end marks, as this reader does\n" if $same;
        }
        fault("record " . ($r + 1) . " field $k: '$got[$k]', expected '$want[$k]'") unless $same;
    }
}

# Both indexes in key order.
for my $index (["pname.ntx", "NAME", 0], ["pnum.ntx", "NUM", 1]) {
    my ($file, $field, $numeric) = @$index;
    my $cur = $t->prepare_select_with_index([$file], $field) or die XBase->errstr;
    my ($n, $last) = (0, undef);
    while (my @row = $cur->fetch) {
        my $v = $row[0];
        $v =~ s/ +$// unless $numeric;
        if (defined $last) {
            my $ordered = $numeric ? $last <= $v : $last le $v;
            fault("$file: '$last' before '$v'") unless $ordered;
        }
        $last = $v;
        $n++;
    }
    fault("$file: $n entries, expected $count") if $n != $count;
    print "xbase: $file walked, $n entries\n";
}
print "xbase: " . ($t->last_record + 1) . " records read, $faults differences\n";
exit($faults ? 1 : 0);
