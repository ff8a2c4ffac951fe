# The SQL files' text cut as the server reads it: string literals ('', E'', "names"), dollar
# quotes ($$, $tag$), line and block comments (nested), statements ending at a ';' outside them.
# Used by tools/check-db-modules (the code without comments, routine bodies' too) and
# tools/bxdb-guard (statements).
package BxSql;
use strict;
use warnings;
use Exporter 'import';
our @EXPORT_OK = qw(pieces statements strip_comments strip_all_comments);

# The text as pieces [kind, text]: kind is 'code', 'string' (a quoted literal or name, quotes
# included), 'dollar' (a dollar-quoted body, tags included) or 'comment'.
sub pieces {
  my ($t) = @_;
  my @out;
  my $n = length $t;
  my $i = 0;
  my $code = '';
  my $flush = sub { if ($code ne '') { push @out, ['code', $code]; $code = ''; } };
  while ($i < $n) {
    my $c = substr($t, $i, 1);
    my $two = substr($t, $i, 2);
    if ($two eq '--') {
      my $e = index($t, "\n", $i);
      $e = $n if $e < 0;
      $flush->();
      push @out, ['comment', substr($t, $i, $e - $i)];
      $i = $e;
    } elsif ($two eq '/*') {
      my ($j, $depth) = ($i + 2, 1);
      while ($j < $n && $depth > 0) {
        if (substr($t, $j, 2) eq '/*') { $depth++; $j += 2; }
        elsif (substr($t, $j, 2) eq '*/') { $depth--; $j += 2; }
        else { $j++; }
      }
      $flush->();
      push @out, ['comment', substr($t, $i, $j - $i)];
      $i = $j;
    } elsif ($c eq "'" || $c eq '"') {
      # E'...' takes backslash escapes; '' (or "") inside is the quote itself.
      my $esc = $c eq "'" && $code =~ /(?<![a-z0-9_\$])[eE]\z/;
      my $j = $i + 1;
      while ($j < $n) {
        my $d = substr($t, $j, 1);
        if ($esc && $d eq '\\') { $j += 2; next; }
        if ($d eq $c) {
          if (substr($t, $j + 1, 1) eq $c) { $j += 2; next; }
          last;
        }
        $j++;
      }
      $flush->();
      push @out, ['string', substr($t, $i, $j + 1 - $i)];
      $i = $j + 1;
    } elsif ($c eq '$' && $code !~ /[a-z0-9_\$]\z/i && substr($t, $i) =~ /\A(\$(?:[a-z_][a-z0-9_]*)?\$)/i) {
      my $tag = $1;
      my $e = index($t, $tag, $i + length $tag);
      $e = $n - length $tag if $e < 0;
      $flush->();
      push @out, ['dollar', substr($t, $i, $e + length($tag) - $i)];
      $i = $e + length $tag;
    } else {
      $code .= $c;
      $i++;
    }
  }
  $flush->();
  return @out;
}

# The text with its comments blanked (their line breaks kept, so that line numbers stay).
sub strip_comments {
  my ($t) = @_;
  return join '', map { $_->[0] eq 'comment' ? "\n" x ($_->[1] =~ tr/\n//) : $_->[1] } pieces($t);
}

# The same, and the comments inside dollar-quoted bodies (a routine's text) blanked too.
sub strip_all_comments {
  my ($t) = @_;
  return join '', map {
    $_->[0] eq 'comment' ? "\n" x ($_->[1] =~ tr/\n//)
    : $_->[0] eq 'dollar' && $_->[1] =~ /\A(\$[a-z0-9_]*\$)(.*)\1\z/is ? $1 . strip_all_comments($2) . $1
    : $_->[1]
  } pieces($t);
}

# The statements of the text, each {text => as written (from its first token to its ';', which
# is left out), code => the same without comments, lower case outside the quotes, whitespace
# folded, start => its offset, end => the offset of its ';' (the text's length when none),
# line => the line of its first token}. What follows the last ';' is a statement too when it
# holds code.
sub statements {
  my ($t) = @_;
  my @out;
  my ($pos, $start, $text, $code, $line) = (0, undef, '', '', 1);
  my $lines_before = 0;
  my $end_stmt = sub {
    my ($at) = @_;
    if (defined $start) {
      (my $c = $code) =~ s/\s+/ /g;
      $c =~ s/^ | $//g;
      push @out, { text => $text, code => $c, start => $start, end => $at, line => $line };
    }
    ($start, $text, $code) = (undef, '', '');
  };
  for my $p (pieces($t)) {
    my ($kind, $s) = @$p;
    if ($kind eq 'code') {
      my $k = 0;
      while ($s =~ /;/g) {
        my $semi = pos($s) - 1;
        my $part = substr($s, $k, $semi - $k);
        add_code(\$start, \$text, \$code, \$line, $part, $pos + $k, $t);
        $end_stmt->($pos + $semi);
        $k = $semi + 1;
      }
      add_code(\$start, \$text, \$code, \$line, substr($s, $k), $pos + $k, $t);
    } elsif ($kind eq 'comment') {
      $text .= $s if defined $start;
      $code .= ' ' if defined $start;
    } else {
      if (!defined $start) { $start = $pos; $line = 1 + (substr($t, 0, $pos) =~ tr/\n//); }
      $text .= $s;
      $code .= $s;
    }
    $pos += length $s;
  }
  $end_stmt->(length $t) if defined $start && $code =~ /\S/;
  return @out;
}

sub add_code {
  my ($start, $text, $code, $line, $part, $at, $t) = @_;
  return if $part eq '';
  if (!defined $$start) {
    return unless $part =~ /\S/;
    $part =~ /^(\s*)/;
    my $lead = length $1;
    $$start = $at + $lead;
    $$line = 1 + (substr($t, 0, $$start) =~ tr/\n//);
    $part = substr($part, $lead);
  }
  $$text .= $part;
  $$code .= lc $part;
}

1;
