#!/usr/bin/env bash
# Draws the skin's images with ImageMagick. Run by hand when the look changes;
# the results are committed, so builds never need this.
set -euo pipefail
S=$(cd "$(dirname "$0")/.." && pwd)/ClientSkin
mkdir -p "$S/AlertIcon" "$S/Skin" "$S/images" "$S/face" "$S/TmpImage" "$S/common"
F=DejaVu-Sans-Bold
BLUE='#2b7cd3'; GREEN='#27ae60'; ORANGE='#f39c12'; RED='#e74c3c'; GREY='#9aa5b1'

# Round icon with a glyph: name colour glyph size
glyph() {
    local out=$1 colour=$2 text=$3 size=$4
    local r=$((size / 2 - 1)) c=$((size / 2))
    convert -size ${size}x${size} xc:none -fill "$colour" -draw "circle $c,$c $c,1" \
        -fill white -font $F -pointsize $((size * 2 / 3)) -gravity center -annotate +0+0 "$text" \
        PNG32:"$out"
}
glyph "$S/AlertIcon/error.png" "$RED" "×" 48
glyph "$S/AlertIcon/info.png" "$BLUE" "i" 48
glyph "$S/AlertIcon/question.png" "$BLUE" "?" 48
glyph "$S/AlertIcon/warning.png" "$ORANGE" "!" 48
glyph "$S/images/quit.png" "$GREY" "×" 16
glyph "$S/images/icon_safe.png" "$GREEN" "✓" 16
glyph "$S/icon_success.png" "$GREEN" "✓" 16

# Backgrounds of the image skins: soft vertical gradients.
i=0
for pair in '#2b7cd3-#eaf2fb' '#16a085-#e8f6f3' '#8e44ad-#f4ecf7' '#d35400-#fbeee6' '#34495e-#ebedef'; do
    convert -size 1000x700 gradient:"${pair%-*}"-"${pair#*-}" PNG24:"$S/Skin/bg$i.png"
    i=$((i + 1))
done

# Presence: a head-and-shoulders figure in the state's colour.
person() {
    local out=$1 colour=$2
    convert -size 32x32 xc:none -fill "$colour" -draw "circle 16,11 16,4" \
        -draw "roundrectangle 5,19 27,31 8,8" PNG32:"$out"
}
person "$S/user_Online.png" "$GREEN"
person "$S/user_offline.png" "$GREY"
person "$S/user_busy.png" "$ORANGE"
headset() {
    local out=$1 colour=$2
    convert -size 32x32 xc:none -fill none -stroke "$colour" -strokewidth 3 \
        -draw "arc 5,4 27,26 180,360" -stroke none -fill "$colour" \
        -draw "roundrectangle 3,14 9,24 2,2" -draw "roundrectangle 23,14 29,24 2,2" \
        -draw "circle 16,17 16,11" PNG32:"$out"
}
headset "$S/kf73164online.png" "$GREEN"
headset "$S/kf73164offline.png" "$GREY"
headset "$S/kf73164busy.png" "$ORANGE"
convert -size 32x32 xc:none -fill "$BLUE" -draw "roundrectangle 3,6 29,24 4,4" \
    -draw "polygon 9,23 9,30 16,23" -fill white -draw "rectangle 8,11 24,12" \
    -draw "rectangle 8,16 20,17" PNG32:"$S/feedbackIcon.png"

# Caption buttons: strips of four states (normal, hot, pushed, disabled), 28x24 each.
caption() {
    local out=$1 draw=$2 hot=$3
    convert -size 28x24 xc:none -stroke white -strokewidth 1.6 -fill none -draw "$draw" /tmp/cap_n.png
    convert -size 28x24 xc:"$hot" -stroke white -strokewidth 1.6 -fill none -draw "$draw" /tmp/cap_h.png
    convert /tmp/cap_h.png -fill black -colorize 15% /tmp/cap_p.png
    convert /tmp/cap_n.png -alpha set -channel A -evaluate multiply 0.4 +channel /tmp/cap_d.png
    convert /tmp/cap_n.png /tmp/cap_h.png /tmp/cap_p.png /tmp/cap_d.png +append PNG32:"$out"
    rm -f /tmp/cap_[nhpd].png
}
caption "$S/common/sys_close.png" "line 9,7 19,17 line 19,7 9,17" '#e81123'
caption "$S/common/sys_min.png" "line 9,12 19,12" 'rgba(255,255,255,0.25)'
caption "$S/common/sys_max.png" "rectangle 9,7 19,17" 'rgba(255,255,255,0.25)'
caption "$S/common/sys_restore.png" "rectangle 9,9 17,17 line 11,7 19,7 line 19,7 19,15" 'rgba(255,255,255,0.25)'

caption "$S/common/sys_menu.png" "line 9,8 19,8 line 9,12 19,12 line 9,16 19,16" 'rgba(255,255,255,0.25)'
caption "$S/common/sys_skin.png" "polygon 9,8 12,6 16,6 19,8 21,11 18,12 18,18 10,18 10,12 7,11" 'rgba(255,255,255,0.25)'
caption "$S/common/sys_color.png" "circle 14,12 14,6 line 14,6 14,18 line 8,12 20,12" 'rgba(255,255,255,0.25)'

# Tool buttons of the main window's bottom bar: 24x24 glyphs in the main colour.
tool() {
    local out=$1 draw=$2
    convert -size 24x24 xc:none -stroke "$BLUE" -strokewidth 1.8 -fill none -draw "$draw" PNG32:"$out"
}
tool "$S/common/tool_web.png" "circle 12,12 12,3 ellipse 12,12 4,9 0,360 line 3,12 21,12"
tool "$S/common/tool_stock.png" "polyline 3,18 8,12 12,15 20,6 line 3,21 21,21"
tool "$S/common/tool_trade.png" "rectangle 4,6 20,18 line 4,10 20,10 line 7,14 11,14"
tool "$S/common/tool_notice.png" "polygon 5,10 10,10 16,5 16,19 10,14 5,14 line 19,9 19,15"

# Push buttons: a strip of four 80x28 states, drawn with a nine-grid in mind (corner 4).
button() {
    local out=$1 fill=$2 hot=$3 push=$4 border=$5
    for s in n:$fill h:$hot p:$push d:'#e6e9ed'; do
        convert -size 80x28 xc:none -fill "${s#*:}" -stroke "$border" \
            -draw "roundrectangle 0,0 79,27 4,4" /tmp/btn_${s%%:*}.png
    done
    convert /tmp/btn_n.png /tmp/btn_h.png /tmp/btn_p.png /tmp/btn_d.png +append PNG32:"$out"
    rm -f /tmp/btn_[nhpd].png
}
button "$S/common/btn_primary.png" "$BLUE" '#3a8ee6' '#1f63ad' "$BLUE"
button "$S/common/btn_default.png" '#ffffff' '#f2f6fb' '#e1e8f0' '#c8d0d9'

# A plain white panel with a light border for dialog bodies (nine-grid corner 4).
convert -size 40x40 xc:none -fill white -stroke '#d0d7de' -draw "roundrectangle 0,0 39,39 4,4" \
    PNG32:"$S/common/panel.png"
# Default portrait.
convert -size 48x48 xc:'#dfe7f1' -fill '#9fb3c8' -draw "circle 24,18 24,9" \
    -draw "roundrectangle 8,30 40,52 12,12" PNG32:"$S/common/portrait.png"

# Faces 0 to 23: little round faces whose mouth and eyes differ.
for n in $(seq 0 23); do
    hue=$(( (n * 15) % 360 ))
    mouth=$(( n % 4 ))
    case $mouth in
        0) m="arc 7,9 17,17 20,160" ;;
        1) m="arc 7,13 17,19 200,340" ;;
        2) m="line 8,16 16,16" ;;
        3) m="circle 12,15 12,17" ;;
    esac
    convert -size 24x24 xc:none -fill "hsl($hue,80%,60%)" -stroke '#8a6d00' -draw "circle 12,12 12,1" \
        -fill '#333' -stroke none -draw "circle 8,9 8,10.5" -draw "circle 16,9 16,10.5" \
        -fill none -stroke '#333' -strokewidth 1.4 -draw "$m" GIF:"$S/face/$n.gif"
done
touch "$S/TmpImage/.keep"

# The program's icons (resources 133, 137, 138): a speech bubble in the main colour.
R=$(cd "$(dirname "$0")/.." && pwd)/shell/res
mkdir -p "$R"
icon() {
    local out=$1 colour=$2
    for sz in 16 32 48; do
        convert -size ${sz}x${sz} xc:none -fill "$colour" \
            -draw "roundrectangle $((sz/16)),$((sz/8)) $((sz-1-sz/16)),$((sz*3/4)) $((sz/5)),$((sz/5))" \
            -draw "polygon $((sz/4)),$((sz*3/4-1)) $((sz/4)),$((sz-1)) $((sz/2)),$((sz*3/4-1))" \
            -fill white -draw "circle $((sz*3/10)),$((sz*7/16)) $((sz*3/10)),$((sz*7/16+sz/14+1))" \
            -draw "circle $((sz/2)),$((sz*7/16)) $((sz/2)),$((sz*7/16+sz/14+1))" \
            -draw "circle $((sz*7/10)),$((sz*7/16)) $((sz*7/10)),$((sz*7/16+sz/14+1))" \
            PNG32:/tmp/icon_$sz.png
    done
    convert /tmp/icon_16.png /tmp/icon_32.png /tmp/icon_48.png "$out"
    rm -f /tmp/icon_*.png
}
icon "$R/app.ico" "$BLUE"
icon "$R/online.ico" "$GREEN"
icon "$R/offline.ico" "$GREY"

# ---- Contact tree and pickers ----
# Expand markers of the tree's group headers (1 collapsed, 2 expanded), 10x10 grey triangles,
# and the chat mark of the selected contact row.
convert -size 10x10 xc:none -fill "$GREY" -draw "polygon 3,1 8,5 3,9" PNG32:"$S/tree_expand_1.png"
convert -size 10x10 xc:none -fill "$GREY" -draw "polygon 1,3 9,3 5,8" PNG32:"$S/tree_expand_2.png"
convert -size 20x20 xc:none -fill "$BLUE" -draw "roundrectangle 1,3 19,15 4,4" \
    -draw "polygon 5,14 5,19 10,14" -fill white -draw "circle 6,9 6,10.3" \
    -draw "circle 10,9 10,10.3" -draw "circle 14,9 14,10.3" PNG32:"$S/tree_operation.png"
# Group header pictures of the tree (16x16): customer service, advisers, account manager.
convert -size 16x16 xc:none -fill "$BLUE" -draw "roundrectangle 1,2 15,11 3,3" \
    -draw "polygon 4,10 4,15 8,10" PNG32:"$S/icon_people_duihuakuang.png"
convert -size 16x16 xc:none -stroke "$BLUE" -strokewidth 1.6 -fill none \
    -draw "polyline 1,13 5,8 9,10 15,3" -draw "line 1,15 15,15" PNG32:"$S/fxsIcon.png"
convert -size 16x16 xc:none -fill "$BLUE" -draw "circle 8,5 8,1" \
    -draw "roundrectangle 2,9 14,15 4,4" PNG32:"$S/khjlIcon.png"

# ---- Login window and its dialogs ----
# Check box of the login form: a strip of two 16x16 states (unchecked, checked).
convert -size 16x16 xc:none -fill white -stroke "#b8c2cc" -draw "roundrectangle 1,1 14,14 2,2" /tmp/chk_0.png
convert -size 16x16 xc:none -fill "$BLUE" -stroke "$BLUE" -draw "roundrectangle 1,1 14,14 2,2" \
    -stroke white -strokewidth 2 -fill none -draw "polyline 4,8 7,11 12,5" /tmp/chk_1.png
convert /tmp/chk_0.png /tmp/chk_1.png +append PNG32:"$S/common/checkbox.png"

# ---- Chat window ----
# The small close cross of the tips bar and the transfer boxes: normal, hot, pushed (12x12 each).
chat_close() {
    local colours=("$GREY" "$RED" '#c0392b') parts=() i
    for i in 0 1 2; do
        convert -size 12x12 xc:none -stroke "${colours[$i]}" -strokewidth 2 \
            -draw "line 3,3 9,9" -draw "line 9,3 3,9" PNG32:/tmp/chat_close_$i.png
        parts+=(/tmp/chat_close_$i.png)
    done
    convert "${parts[@]}" +append +repage PNG32:"$S/close.png"
    rm -f /tmp/chat_close_*.png
}
chat_close
