#!/bin/bash
# lumeWard.sh: composes one finished master movie with the ffmpeg program:
# the lead-in, the take (with its replays) and the lead-out, one after the
# other at one size and frame rate, H.264 and AAC, with a JPEG thumbnail of
# the take written beside the master (the master's path with ".jpg" added).
#
# lumeWard.sh --inputFile TAKE --outputFile MASTER --thumbnailTimeStamp SECONDS
#             [--overlayFile PICTURE [--square]] --loopCount COUNT
#             --timeLapse FACTOR [--preset NAME] [--outputSize WIDTHxHEIGHT]
#             [--introFile MOVIE] [--outroFile MOVIE]
#
# The options come in exactly this order, each at most once.
#   --thumbnailTimeStamp  seconds into the take; 0 takes the middle of the take
#   --overlayFile         a picture laid over the take and its replays: stretched
#                         over the whole frame, or with --square scaled to a
#                         centred square as high as the frame's shorter side
#   --loopCount           replays of the take after it (0 to 99), silent
#   --timeLapse           each replay lasts this fraction of the take (0.01 to 1)
#   --preset              the x264 speed preset (default superfast)
#   --outputSize          the picture size (default the take's upright size);
#                         odd sides are rounded down to even
#   --introFile/--outroFile  chapters; a chapter missing on disk is left out
#
# The frame rate is the take's own, rounded to whole frames per second. The
# lead-in and lead-out are encoded once per chapter file and output setting
# and kept as hidden ".intro-*"/".outro-*" copies in the master's folder, so
# each later master encodes only its take; the parts are then joined without
# encoding their pictures again. The master and its thumbnail are written
# under temporary names and renamed into place at the end: when anything
# fails, nothing is left under their names and the status is not 0, with the
# reason on standard error.
set -euo pipefail
export LC_ALL=C

readonly program=lumeWard
readonly sampleRate=48000
readonly quality=20
readonly cacheFormat=2

die() {
    printf '%s: %s\n' "$program" "$*" >&2
    exit 1
}

usage() {
    printf '%s: %s\n' "$program" "$*" >&2
    sed -n '7,10p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

# --- options, in their fixed order ---------------------------------------

readonly order=(--inputFile --outputFile --thumbnailTimeStamp --overlayFile --square --loopCount --timeLapse
    --preset --outputSize --introFile --outroFile)

rankOf() {
    local i
    for i in "${!order[@]}"; do
        if [[ ${order[$i]} == "$1" ]]; then
            printf '%s' "$i"
            return 0
        fi
    done
    return 1
}

input='' output='' thumbnailTime='' overlay='' square=0 loopCount='' timeLapse='' preset=superfast
outputSize='' intro='' outro=''
last=-1
while (($#)); do
    option=$1
    shift
    rank=$(rankOf "$option") || usage "unknown option: $option"
    ((rank > last)) || usage "option out of order or repeated: $option"
    last=$rank
    if [[ $option == --square ]]; then
        [[ -n $overlay ]] || usage "--square needs --overlayFile before it"
        square=1
        continue
    fi
    (($#)) || usage "$option needs a value"
    value=$1
    shift
    case $option in
    --inputFile) input=$value ;;
    --outputFile) output=$value ;;
    --thumbnailTimeStamp) thumbnailTime=$value ;;
    --overlayFile) overlay=$value ;;
    --loopCount) loopCount=$value ;;
    --timeLapse) timeLapse=$value ;;
    --preset) preset=$value ;;
    --outputSize) outputSize=$value ;;
    --introFile) intro=$value ;;
    --outroFile) outro=$value ;;
    esac
done

[[ -n $input ]] || usage "--inputFile is missing"
[[ -n $output ]] || usage "--outputFile is missing"
[[ -n $thumbnailTime ]] || usage "--thumbnailTimeStamp is missing"
[[ -n $loopCount ]] || usage "--loopCount is missing"
[[ -n $timeLapse ]] || usage "--timeLapse is missing"

readonly number='^-?[0-9]+([.][0-9]*)?([eE][-+]?[0-9]+)?$'
[[ $thumbnailTime =~ $number ]] || usage "not a number of seconds: $thumbnailTime"
[[ $loopCount =~ ^[0-9]{1,2}$ ]] || usage "loop count must be 0 to 99: $loopCount"
[[ $timeLapse =~ $number ]] || usage "not a time-lapse factor: $timeLapse"
case $preset in
ultrafast | superfast | veryfast | faster | fast | medium | slow | slower | veryslow | placebo) ;;
*) usage "unknown preset: $preset" ;;
esac
if [[ -n $outputSize ]]; then
    [[ $outputSize =~ ^([0-9]{1,5})x([0-9]{1,5})$ ]] || usage "output size must read WIDTHxHEIGHT: $outputSize"
fi

# --- tools and files ------------------------------------------------------

command -v ffmpeg >/dev/null || die "ffmpeg is not on the search path (sudo apt install ffmpeg)"
command -v ffprobe >/dev/null || die "ffprobe is not on the search path (sudo apt install ffmpeg)"

absolute() {
    if [[ $1 == /* ]]; then printf '%s' "$1"; else printf '%s/%s' "$PWD" "$1"; fi
}

# The file protocol is named so that no path is ever read as another protocol or an option.
media() {
    printf 'file:%s' "$(absolute "$1")"
}

[[ -f $input ]] || die "the take does not exist: $input"
[[ -r $input ]] || die "the take cannot be read: $input"
output=$(absolute "$output")
outputFolder=$(dirname -- "$output")
mkdir -p -- "$outputFolder" || die "cannot create the master's folder: $outputFolder"
[[ -n $intro && ! -f $intro ]] && intro=''
[[ -n $outro && ! -f $outro ]] && outro=''
[[ -n $overlay && ! -f $overlay ]] && overlay=''

work=$(mktemp -d -- "$outputFolder/.lumeWard.XXXXXXXX") || die "cannot write in the master's folder: $outputFolder"
trap 'rm -rf -- "$work"' EXIT
# Ending on a signal still runs the clean-up above.
trap 'exit 143' TERM
trap 'exit 130' INT

# Runs ffmpeg quietly; on failure shows what failed and the end of ffmpeg's report.
encode() {
    local what=$1
    shift
    if ! ffmpeg -nostdin -hide_banner -v error -y "$@" 2>"$work/ffmpeg.log"; then
        printf '%s: %s failed:\n' "$program" "$what" >&2
        tail -n 20 -- "$work/ffmpeg.log" >&2
        exit 1
    fi
}

calc() {
    awk "BEGIN { $1 }" </dev/null
}

# Sets probeWidth, probeHeight, probeTurn, probeRate, probeSeconds and probeAudio for a movie.
# probeSeconds is where its pictures end, counted from the start of the file,
# which is where ffmpeg puts time 0 when it reads the movie.
probe() {
    local file=$1 key value lines section=''
    probeWidth='' probeHeight='' probeTurn=0 probeRate='' probeSeconds='' probeAudio=0
    local average='' real='' streamStart='' streamSeconds='' fileStart='' fileSeconds=''
    lines=$(ffprobe -v error -select_streams v:0 \
        -show_entries stream=width,height,avg_frame_rate,r_frame_rate,start_time,duration:stream_side_data=rotation:format=start_time,duration \
        -i "$(media "$file")" 2>"$work/ffprobe.log") ||
        die "cannot read the movie $file: $(tail -n 1 -- "$work/ffprobe.log")"
    while IFS='=' read -r key value; do
        case $section/$key in
        */\[STREAM\]) section=stream ;;
        */\[FORMAT\]) section=format ;;
        stream/width) probeWidth=$value ;;
        stream/height) probeHeight=$value ;;
        stream/rotation) probeTurn=$value ;;
        stream/avg_frame_rate) average=$value ;;
        stream/r_frame_rate) real=$value ;;
        stream/start_time) streamStart=$value ;;
        stream/duration) streamSeconds=$value ;;
        format/start_time) fileStart=$value ;;
        format/duration) fileSeconds=$value ;;
        esac
    done <<<"$lines"
    [[ $probeWidth =~ ^[0-9]+$ && $probeHeight =~ ^[0-9]+$ ]] || die "no video track in $file"
    # A counter-clockwise display matrix of a quarter turn swaps the sides.
    probeTurn=${probeTurn%%.*}
    if ((${probeTurn#-} == 90 || ${probeTurn#-} == 270)); then
        value=$probeWidth
        probeWidth=$probeHeight
        probeHeight=$value
    fi
    probeRate=$(calc "split(\"$average\", a, \"/\"); split(\"$real\", r, \"/\");
        f = (a[2] > 0) ? a[1] / a[2] : ((r[2] > 0) ? r[1] / r[2] : 0); printf \"%d\", f + 0.5")
    if [[ $streamSeconds =~ $number ]]; then
        # Pictures that start after the sound begin that much later on the file's timeline.
        [[ $streamStart =~ $number && $fileStart =~ $number ]] || streamStart=0 fileStart=0
        probeSeconds=$(calc "d = $streamStart - $fileStart; if (d < 0) d = 0; printf \"%.6f\", d + $streamSeconds")
    elif [[ $fileSeconds =~ $number ]]; then
        probeSeconds=$fileSeconds
    else
        die "cannot tell how long $file is"
    fi
    if [[ -n $(ffprobe -v error -select_streams a:0 -show_entries stream=index -of csv=p=0 \
        -i "$(media "$file")" 2>/dev/null) ]]; then
        probeAudio=1
    fi
}

# --- the output's form ----------------------------------------------------

probe "$input"
takeSeconds=$probeSeconds
takeAudio=$probeAudio
if [[ -n $outputSize ]]; then
    [[ $outputSize =~ ^([0-9]+)x([0-9]+)$ ]]
    width=$((10#${BASH_REMATCH[1]})) height=$((10#${BASH_REMATCH[2]}))
else
    width=$probeWidth height=$probeHeight
fi
# 4:2:0 pictures need even sides.
width=$((width / 2 * 2)) height=$((height / 2 * 2))
((width >= 2 && height >= 2)) || die "output size too small: ${width}x${height}"
fps=$probeRate
((fps >= 1)) || fps=30
((fps <= 240)) || fps=240
loopCount=$((10#$loopCount))
timeLapse=$(calc "t = $timeLapse; if (t < 0.01) t = 0.01; if (t > 1) t = 1; printf \"%.4f\", t")

containerOf() {
    local extension=${1##*/}
    [[ $extension == *.* ]] && extension=${extension##*.} || extension=''
    if [[ ${extension,,} == mov ]]; then printf mov; else printf mp4; fi
}

# Every part is encoded alike, so that their pictures join without encoding them again.
readonly videoSettings=(-c:v libx264 -preset "$preset" -profile:v high -crf "$quality" -pix_fmt yuv420p
    -g $((2 * fps)) -bf 2 -x264-params "scenecut=0:open-gop=0")
readonly audioSettings=(-c:a pcm_s16le -ar "$sampleRate" -ac 2)

framesFor() {
    calc "n = int($1 * $fps + 0.5); if (n < 1) n = 1; printf \"%d\", n"
}

samplesFor() {
    printf '%d' $((($1 * sampleRate + fps / 2) / fps))
}

# encodePart MOVIE TARGET FRAMES KIND AUDIO: MOVIE upright at the output's size
# and rate, exactly FRAMES frames, with as many samples of sound (silence when
# AUDIO is 0, or for a replay). KIND: chapter, take or replay. Pictures and
# sound both start at the file's time 0, the one that starts later held (its
# first picture) or preceded by silence, so they keep the offset they were
# recorded with and end together.
encodePart() {
    local movie=$1 target=$2 frames=$3 kind=$4 audio=$5
    local samples
    samples=$(samplesFor "$frames")
    local inputs=(-i "$(media "$movie")") picture sound graph next=1
    picture="[0:v]"
    if [[ $kind == replay ]]; then
        picture+="setpts=(PTS-STARTPTS)*$timeLapse,"
    fi
    picture+="scale=${width}:${height}:flags=bicubic,setsar=1,fps=${fps}:start_time=0:eof_action=pass,format=yuv420p"
    if [[ $kind == replay || $audio == 0 ]]; then
        inputs+=(-f lavfi -i "anullsrc=r=${sampleRate}:cl=stereo")
        sound="[${next}:a]"
        next=$((next + 1))
    else
        sound="[0:a:0]"
    fi
    sound+="aresample=${sampleRate}:async=1:first_pts=0,aformat=sample_fmts=s16:channel_layouts=stereo,apad,atrim=end_sample=${samples}[a]"
    if [[ $kind != chapter && -n $overlay ]]; then
        inputs+=(-i "$(media "$overlay")")
        if ((square)); then
            local side=$((width < height ? width : height))
            graph="${picture}[base];[${next}:v]scale=${side}:${side},format=rgba[over];"
            graph+="[base][over]overlay=x=(W-w)/2:y=(H-h)/2:format=auto,format=yuv420p,"
        else
            graph="${picture}[base];[${next}:v]scale=${width}:${height},format=rgba[over];"
            graph+="[base][over]overlay=0:0:format=auto,format=yuv420p,"
        fi
    else
        graph="${picture},"
    fi
    # Pad with the last picture and cut, so the part lasts exactly its frames.
    graph+="tpad=stop=-1:stop_mode=clone,trim=end_frame=${frames}[v];${sound}"
    encode "encoding $kind $(basename -- "$movie")" "${inputs[@]}" -filter_complex "$graph" \
        -map '[v]' -map '[a]' "${videoSettings[@]}" "${audioSettings[@]}" -map_metadata -1 \
        -f mov "$(media "$target")"
}

# Sets copyPath to a chapter's hidden copy for this output form, encoded on first use.
chapterCopy() {
    local movie=$1 label=$2 key name
    key=$(stat -L -c '%Y %s' -- "$movie") || die "cannot read the chapter $movie"
    key=$(printf '%s\n' "$cacheFormat" "$(absolute "$movie")" "$key" "${width}x${height}" "$fps" "$preset" "$quality" |
        sha1sum)
    name="$outputFolder/.${label}-${key:0:16}.mov"
    if [[ ! -f $name ]]; then
        probe "$movie"
        encodePart "$movie" "$work/$label.mov" "$(framesFor "$probeSeconds")" chapter "$probeAudio"
        # Renamed into place whole, so a copy under this name is always complete.
        mv -fT -- "$work/$label.mov" "$name" || die "cannot keep the $label copy in $outputFolder"
    fi
    copyPath=$name
}

# --- compose ----------------------------------------------------------------

parts=()
if [[ -n $intro ]]; then
    chapterCopy "$intro" intro
    parts+=("$copyPath")
fi

takeFrames=$(framesFor "$takeSeconds")
encodePart "$input" "$work/take.mov" "$takeFrames" take "$takeAudio"
parts+=("$work/take.mov")
if ((loopCount > 0)); then
    replayFrames=$(calc "n = int($takeFrames * $timeLapse + 0.5); if (n < 1) n = 1; printf \"%d\", n")
    encodePart "$input" "$work/replay.mov" "$replayFrames" replay 0
    for ((i = 0; i < loopCount; i++)); do
        parts+=("$work/replay.mov")
    done
fi

if [[ -n $outro ]]; then
    chapterCopy "$outro" outro
    parts+=("$copyPath")
fi

# The join list names links with plain names, so no path needs quoting in it.
{
    printf 'ffconcat version 1.0\n'
    for i in "${!parts[@]}"; do
        ln -s -- "${parts[$i]}" "$work/part$i.mov"
        printf 'file part%d.mov\n' "$i"
    done
} >"$work/parts.ffconcat"

container=$(containerOf "$output")
encode "joining the parts" -f concat -i "$(media "$work/parts.ffconcat")" -map 0:v:0 -map 0:a:0 \
    -c:v copy -c:a aac -b:a 128k -ar "$sampleRate" -ac 2 -movflags +faststart -map_metadata -1 \
    -f "$container" "$(media "$work/master.$container")"

# The thumbnail: the take's picture at the requested time, upright, full size.
thumbnailSeconds=$(calc "t = $thumbnailTime; d = $takeSeconds; if (t <= 0) t = d / 2;
    last = d - 0.05; if (last < 0) last = 0; if (t > last) t = last; printf \"%.3f\", t")
encode "making the thumbnail" -ss "$thumbnailSeconds" -i "$(media "$input")" -frames:v 1 -update 1 \
    -vf "format=yuvj420p" -q:v 3 -f image2 -c:v mjpeg "$(media "$work/thumbnail.jpg")"
# A take of a frame or two (stopped as soon as it began) has no picture past
# its first: that one is the thumbnail.
if [[ ! -s $work/thumbnail.jpg ]]; then
    encode "making the thumbnail" -i "$(media "$input")" -frames:v 1 -update 1 \
        -vf "format=yuvj420p" -q:v 3 -f image2 -c:v mjpeg "$(media "$work/thumbnail.jpg")"
fi
[[ -s $work/thumbnail.jpg ]] || die "making the thumbnail failed: no picture at ${thumbnailSeconds} s"

# Into place: the thumbnail first, so that whoever sees the master finds it
# beside it. No signal may end the script between the two, and a folder under
# either name is refused, not filled.
trap '' TERM INT
mv -fT -- "$work/thumbnail.jpg" "$output.jpg" || die "cannot write the thumbnail $output.jpg"
if ! mv -fT -- "$work/master.$container" "$output"; then
    rm -f -- "$output.jpg"
    die "cannot write the master $output"
fi
