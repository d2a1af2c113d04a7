#!/usr/bin/perl
# The twin of dbase_bench.k with Perl XBase: reads every record of bench.dbf summing qty, then
# seeks every code through bench.ntx with XBase::Index. Writes dbase_bench.txt.
use strict;
use warnings;
use Time::HiRes qw(time);
use XBase;
use XBase::Index;

my $n = shift @ARGV || 100000;
my $t = XBase->new("bench.dbf") or die XBase->errstr;
my $t0 = time;
my $sum = 0;
for my $r (0 .. $t->last_record) {
    my ($deleted, $code, $name, $qty) = $t->get_record($r, "CODE", "NAME", "QTY");
    next if $deleted;
    $sum += $qty;
}
my $t1 = time;
my $index = XBase::Index->new("bench.ntx", "dbf" => $t) or die XBase::Index->errstr;
my $found = 0;
for my $i (1 .. $n) {
    my $code = sprintf("K%09d", ($i * 7919) % $n);
    $index->prepare_select_eq($code);
    my ($key, $rec) = $index->fetch;
    $found++ if defined $key && $key eq $code;
}
my $t2 = time;
open(my $out, ">", "dbase_bench.txt") or die;
printf $out "read %d seek %d sum %d found %d\n", ($t1 - $t0) * 100 + 0.5, ($t2 - $t1) * 100 + 0.5, $sum, $found;
close $out;
