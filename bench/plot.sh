#!/usr/bin/env bash
# Draws the benchmark's figures under load as an SVG picture: round trips
# per second against the threads at once, round trips and accepts per
# second against the other endpoints open, the library and raw sockets
# side by side, each pair of bars with its ratio as the table gives it. Reads the "point" lines
# of orbnet_bench's output (the threads and endpoints scenarios); needs
# gnuplot (Debian: gnuplot-nox).
#
#   bench/plot.sh BENCH_OUTPUT PICTURE.svg
set -euo pipefail
[[ $# == 2 ]] || { echo "usage: $0 BENCH_OUTPUT PICTURE.svg" >&2; exit 2; }
input=$1
output=$2
command -v gnuplot >/dev/null || { echo "$0: needs gnuplot (apt-get install -y gnuplot-nox)" >&2; exit 1; }

# series NAME: "count library raw ratio" for each point line of that name
# ("point NAME COUNT" and then pairs of field and value).
series() {
  awk -v name="$1" '$1 == "point" && $2 == name {
    for (i = 4; i < NF; i += 2) v[$i] = $(i + 1)
    print $3, v["library"], v["raw"], v["ratio"]
  }' "$input"
}
threads=$(series threads)
pingpong=$(series endpoints_pingpong)
accepts=$(series endpoints_accept)
for s in threads pingpong accepts; do
  [[ -n ${!s} ]] || { echo "$0: $input has no points for $s: run the threads and endpoints scenarios" >&2; exit 1; }
done
machine=$(sed -n 's/^machine: //p' "$input" | head -n 1)

gnuplot <<EOF
\$threads << END
$threads
END
\$pingpong << END
$pingpong
END
\$accepts << END
$accepts
END
set terminal svg size 1200,440 font "sans,13" background "white"
set output "$output"
set multiplot layout 1,3 title "orbnet against raw sockets with the same tuning (${machine//\"/})" font "sans,14"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.9 border -1
set boxwidth 0.9
set yrange [0:*]
set offsets 0, 0, graph 0.22, 0
set grid ytics
set key inside top left horizontal samplen 2
set ylabel "thousand round trips per second"
set title "ping-pong on each of N threads at once"
set xlabel "threads (each its own connection)"
plot \$threads using (\$2/1000):xtic(1) title "library" lc rgb "#2a6fbb", \
     '' using (\$3/1000) title "raw" lc rgb "#b0b0b0", \
     '' using 0:((\$2>\$3?\$2:\$3)/1000):(sprintf("%.2f", \$4)) with labels offset 0,0.8 notitle
set title "ping-pong with N other endpoints open"
set xlabel "other endpoints open (as many raw sockets)"
plot \$pingpong using (\$2/1000):xtic(1) title "library" lc rgb "#2a6fbb", \
     '' using (\$3/1000) title "raw" lc rgb "#b0b0b0", \
     '' using 0:((\$2>\$3?\$2:\$3)/1000):(sprintf("%.2f", \$4)) with labels offset 0,0.8 notitle
set title "accepts of queued connections, N others open"
set ylabel "thousand accepts per second"
plot \$accepts using (\$2/1000):xtic(1) title "library" lc rgb "#2a6fbb", \
     '' using (\$3/1000) title "raw" lc rgb "#b0b0b0", \
     '' using 0:((\$2>\$3?\$2:\$3)/1000):(sprintf("%.2f", \$4)) with labels offset 0,0.8 notitle
unset multiplot
EOF
[[ -s $output ]] || { echo "$0: gnuplot wrote no $output" >&2; exit 1; }
echo "$output: threads, endpoints (library and raw)"
