// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5

// The icon font FontAwesome 4 and the glyphs of the names the screens use. The font file is
// Debian's fonts-font-awesome, copied into the resources by the build; the code points below
// are those of its stylesheet (less/variables.less), one entry per "@fa-var-NAME" with the
// dashes of NAME written as underscores.
//
//     Text { font.family: awesome.family; text: awesome.icons.fa_plug }
Item {
    id: fontAwesome

    property alias resource: loader.source
    readonly property string family: "FontAwesome"
    readonly property bool loaded: loader.status === FontLoader.Ready

    readonly property var icons: ({
        "fa_archive": "\uf187",
        "fa_area_chart": "\uf1fe",
        "fa_arrows_v": "\uf07d",
        "fa_ban": "\uf05e",
        "fa_check": "\uf00c",
        "fa_check_circle_o": "\uf05d",
        "fa_chevron_left": "\uf053",
        "fa_chevron_right": "\uf054",
        "fa_circle": "\uf111",
        "fa_circle_o_notch": "\uf1ce",
        "fa_cog": "\uf013",
        "fa_clipboard": "\uf0ea",
        "fa_cloud_download": "\uf0ed",
        "fa_download": "\uf019",
        "fa_file_pdf_o": "\uf1c1",
        "fa_floppy_o": "\uf0c7",
        "fa_globe": "\uf0ac",
        "fa_hand_pointer_o": "\uf25a",
        "fa_heartbeat": "\uf21e",
        "fa_inbox": "\uf01c",
        "fa_line_chart": "\uf201",
        "fa_microphone": "\uf130",
        "fa_minus": "\uf068",
        "fa_pause": "\uf04c",
        "fa_play": "\uf04b",
        "fa_plug": "\uf1e6",
        "fa_power_off": "\uf011",
        "fa_question_circle": "\uf059",
        "fa_refresh": "\uf021",
        "fa_search_minus": "\uf010",
        "fa_search_plus": "\uf00e",
        "fa_spinner": "\uf110",
        "fa_stop": "\uf04d",
        "fa_th": "\uf00a",
        "fa_times": "\uf00d",
        "fa_times_circle_o": "\uf05c",
        "fa_trash_o": "\uf014",
        "fa_usb": "\uf287",
        "fa_volume_up": "\uf028",
        "fa_warning": "\uf071"
    })

    FontLoader {
        id: loader
        source: "qrc:///FontAwesome/Font.ttf"
    }
}
