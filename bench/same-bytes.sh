#!/usr/bin/env bash
# Checks that two builds write the same bytes: every form of foldtally-list
# (the text with and without each data column, --symlinks, --du, orders and
# scopes; jsonl; ncdu) at -j 1, 2 and 8 in two time zones, and
# foldtally-diff's outputs on a tree and a changed copy of it (folders, jsonl
# and text listings, each output form), compared with cmp. Only what differs
# from run to run by design is blanked: the JSON Lines header's start_ns and
# the ncdu form's timestamp. The trees are read, never changed (the diff's
# copies are made in a temporary folder).
#
#   bench/same-bytes.sh NEW_BUILD OLD_BUILD TREE...
#
# NEW_BUILD and OLD_BUILD are build folders (holding cli/foldtally-list and
# cli/diff/foldtally-diff). Exit status 0 when nothing differs.
set -uo pipefail
new_list=$1/cli/foldtally-list new_diff=$1/cli/diff/foldtally-diff
old_list=$2/cli/foldtally-list old_diff=$2/cli/diff/foldtally-diff
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=0 differ=0

blank() { sed -E '1,2s/"start_ns":[0-9]+/"start_ns":0/; 1,2s/"timestamp":[0-9]+/"timestamp":0/'; }
same() { # same WHAT COMMAND...: runs COMMAND with both builds' programs ($NEW, $OLD in it)
	local what=$1
	shift
	(cd "$work" && eval "${*//@P@/\$new}") >"$work/n" 2>"$work/ne"
	echo $? >>"$work/ne"
	(cd "$work" && eval "${*//@P@/\$old}") >"$work/o" 2>"$work/oe"
	echo $? >>"$work/oe"
	runs=$((runs + 1))
	if ! cmp -s <(blank <"$work/n") <(blank <"$work/o") || ! cmp -s "$work/ne" "$work/oe"; then
		echo "differ: $what"
		differ=$((differ + 1))
	fi
}

text_options=("" "--symlinks" "--size" "--createtime" "--modifiedtime"
	"--symlinks --size --createtime --modifiedtime" "--du" "--du --symlinks --sort=size"
	"--sort=name" "--sort=mtime -r --dirsfirst" "--exclude-caches" "--exclude-caches --symlinks"
	"--exclude-caches --size" "--exclude=*.h --exclude=/a" "-L 2" "--no-subdirs --symlinks --size"
	"--sort=version --symlinks")
jsonl_options=("" "--symlinks" "--du" "--sort=name" "--exclude-caches" "--exclude-caches --du -L 3")
ncdu_options=("" "--exclude-caches" "--exclude=*.txt" "--du")

for tree in "$@"; do
	for tz in UTC Asia/Kathmandu; do
		for jobs in 1 2 8; do
			for options in "${text_options[@]}"; do
				new=$new_list old=$old_list same "TZ=$tz -j $jobs $options $tree" \
					"TZ=$tz @P@ -j $jobs $options '$tree'"
			done
			for options in "${jsonl_options[@]}"; do
				new=$new_list old=$old_list same "TZ=$tz -j $jobs --format=jsonl $options $tree" \
					"TZ=$tz @P@ -j $jobs --format=jsonl $options '$tree'"
			done
			for options in "${ncdu_options[@]}"; do
				new=$new_list old=$old_list same "TZ=$tz -j $jobs --format=ncdu $options $tree" \
					"TZ=$tz @P@ -j $jobs --format=ncdu $options '$tree'"
			done
		done
	done

	# The comparison: the tree and a copy with an entry added, removed,
	# grown, touched, moved and a link turned elsewhere.
	rm -rf "$work/a" "$work/b"
	cp -a "$tree" "$work/a" && cp -a "$tree" "$work/b"
	echo added >"$work/b/added-file"
	mkdir -p "$work/b/new-dir/sub" && echo x >"$work/b/new-dir/sub/f"
	mapfile -t files < <(find "$work/b" -type f | LC_ALL=C sort)
	[ ${#files[@]} -gt 3 ] && rm -f "${files[3]}"
	[ ${#files[@]} -gt 7 ] && head -c 5000 /dev/zero >>"${files[7]}"
	[ ${#files[@]} -gt 9 ] && touch -d '2001-02-03 04:05:06' "${files[9]}"
	[ ${#files[@]} -gt 11 ] && mv "${files[11]}" "${files[11]}.moved"
	link=$(find "$work/b" -type l | LC_ALL=C sort | head -n 1)
	[ -n "$link" ] && ln -sfn elsewhere "$link"
	for side in a b; do
		"$old_list" --format=jsonl --symlinks "$work/$side" >"$work/$side.jsonl" 2>/dev/null
		"$old_list" --symlinks --size --modifiedtime "$work/$side" >"$work/$side.txt" 2>/dev/null
		"$old_list" --symlinks "$work/$side" >"$work/$side.plain" 2>/dev/null
	done
	for pair in "a b" "a.jsonl b.jsonl" "a.txt b.txt" "a.plain b.plain" "a.jsonl b" "a.txt b.jsonl"; do
		for options in "" "--name-status" "--name-status -z" "--format=jsonl" "--color=always" \
			"--ignore-times" "-L 2" "--exclude=*.h"; do
			for tz in UTC Asia/Kathmandu; do
				new=$new_diff old=$old_diff same "diff TZ=$tz $options $pair ($tree)" \
					"TZ=$tz @P@ $options $pair"
			done
		done
	done
done
echo "$runs comparisons, $differ differ"
[ "$differ" -eq 0 ]
