@ECHO OFF
REM ‚j‚c‚q‚w@ƒŠƒvƒŒƒC
REM KDRX replay file, format 3
REM
REM –¼‘O@@FƒAƒŠƒTiŒ•Žmj
REM –À‹{@@FƒRƒ{ƒ‹ƒh‚Ì“´ŒA
REM ‹L˜^“úŽžF1994”N7ŒŽ16“ú 21Žž08•ª
REM Œ‹‰Ê@@F’n‰º2ŠK‚Ö
REM
REM PC-98‚ÌƒeƒLƒXƒg‰æ–Ê‚ÅŒ©‚Ä‚­‚¾‚³‚¢B
REM ƒL[‚ð‰Ÿ‚·‚Ææ‚Öi‚Ý‚Ü‚·B
REM
REM seed 40213, options R1 S0 T1
REM
CLS
ECHO [>1h
ECHO [>5h
ECHO [2J
ECHO [0m
ECHO [22;25HŒo‰ß
ECHO [1;1H‚j‚c‚q‚w
ECHO.
REM PAUSE lines end the steps from here on
REM
REM ---- start ----
ECHO [>5h
ECHO [34m[3;4H+--------+
ECHO [34m[4;4H|[4;13H|
ECHO [4;5H[37m........
ECHO [34m[5;4H|[5;13H|
ECHO [5;5H[37m........
ECHO [34m[6;4H|[6;13H|
ECHO [6;5H[37m........
ECHO [34m[7;4H|[7;13H|
ECHO [7;5H[37m........
ECHO [34m[8;4H+----+---+
ECHO [5;7H[7;37m@
ECHO [5;13H[33m+
ECHO [8;9H[33m+
ECHO [1;44H[7;37m ƒAƒŠƒT@Œ•Žm 
ECHO [3;44H[37m[KƒŒƒxƒ‹ [33m 1[37m  ŒoŒ±    0
ECHO [4;44H[37m[K‚g‚o@ [33m22[37m/24
ECHO [5;44H[37m[K—Í@@ 12  Žç‚è  4
ECHO [6;44H[37m[K‹à‰Ý@ [33m   8
ECHO [7;44H[37m[K’n‰º1ŠK
ECHO [9;44H[36mŽ‚¿•¨
ECHO [10;44H[37m[Ka) ’ZŒ•i‘•”õ’†j
ECHO [11;44H[37m[Kb) Šv‚ÌŠZi‘•”õ’†j
ECHO [12;44H[K
ECHO [13;44H[K
ECHO [15;44H[36mŒ©‚¦‚é‚à‚Ì
ECHO [16;44H
ECHO [17;44H
ECHO [18;44H
ECHO [19;44H
ECHO [22;31HTIME: 0
ECHO [23;1H[KƒRƒ{ƒ‹ƒh‚Ì“´ŒA‚Ö‚æ‚¤‚±‚»B
ECHO [24;1H[K’n‰º2ŠK‚Ö‚ÌŠK’i‚ð’T‚»‚¤B
PAUSE
ECHO [5;7H[37m.
ECHO [5;8H[7;37m@
ECHO [5;8H[37m.
ECHO [5;9H[7;37m@
ECHO [23;1H[K“Œ‚É”à‚ª‚ ‚éB
PAUSE
ECHO [5;9H[37m.
ECHO [5;10H[7;37m@
ECHO [5;10H[37m.
ECHO [5;11H[7;37m@
PAUSE
ECHO [5;11H[37m.
ECHO [5;12H[7;37m@
ECHO [5;12H[37m.
ECHO [5;13H[7;37m@
ECHO [22;31HTIME: 6
PAUSE
ECHO [5;13H[33m+
ECHO [5;14H[7;37m@
ECHO [5;14H[37m#
ECHO [5;15H[7;37m@
ECHO [5;15H[37m#
ECHO [5;16H[7;37m@
ECHO [23;1H[K’·‚¢’Ê˜H‚¾B
PAUSE
ECHO [5;16H[37m#
ECHO [5;17H[7;37m@
ECHO [5;17H[37m#
ECHO [5;18H[7;37m@
ECHO [5;18H[37m#
ECHO [5;19H[7;37m@
ECHO [22;31HTIME: 12
PAUSE
ECHO [5;19H[37m#
ECHO [5;20H[7;37m@
ECHO [5;20H[37m#
ECHO [5;21H[7;37m@
ECHO [5;21H[37m#
ECHO [5;22H[7;37m@
ECHO [22;31HTIME: 15
PAUSE
ECHO [5;22H[37m#
ECHO [5;23H[7;37m@
ECHO [5;23H[37m#
ECHO [5;24H[7;37m@
PAUSE
ECHO [5;24H[37m#
ECHO [5;25H[7;37m@
ECHO [34m[3;25H+-----------+
ECHO [34m[4;25H|[4;37H|
ECHO [4;26H[37m...........
ECHO [34m[5;25H|[5;37H|
ECHO [5;26H[37m...........
ECHO [34m[6;25H|[6;37H|
ECHO [6;26H[37m...........
ECHO [34m[7;25H|[7;37H|
ECHO [7;26H[37m...........
ECHO [34m[8;25H+-----+-----+
ECHO [4;35H[36m!
ECHO [5;25H[7;37m@
ECHO [5;29H[31mk
ECHO [7;33H[33m$
ECHO [8;31H[33m+
ECHO [5;25H[33m+
ECHO [5;26H[7;37m@
PAUSE
ECHO [5;26H[37m.
ECHO [5;27H[7;37m@
ECHO [22;31HTIME: 20
PAUSE
ECHO [23;1H[KƒRƒ{ƒ‹ƒh‚ªŒ»‚ê‚½I
ECHO [5;29H[37m.
ECHO [5;28H[31mk[22;31H
ECHO [15;44H[36mŒ©‚¦‚é‚à‚Ì
ECHO [16;44H[36m![37m ‰ñ•œ‚Ì–ò
ECHO [17;44H[31mk[37m ƒRƒ{ƒ‹ƒh
ECHO [18;44H[33m$[37m ‹à‰Ý
ECHO [19;44H
PAUSE
ECHO [23;1H[KƒRƒ{ƒ‹ƒh‚ÉŽa‚è‚Â‚¯‚½B 3‚Ìƒ_ƒ[ƒWB
ECHO [24;1H[KƒRƒ{ƒ‹ƒh‚ÌUŒ‚B 4‚Ìƒ_ƒ[ƒW‚ðŽó‚¯‚½B
ECHO [4;44H[37m[K‚g‚o@ [36m18[37m/24
ECHO [5;28H[31mk
PAUSE
ECHO [23;1H[KƒRƒ{ƒ‹ƒh‚ÉŽa‚è‚Â‚¯‚½B 4‚Ìƒ_ƒ[ƒWB
ECHO [24;1H[KƒRƒ{ƒ‹ƒh‚ÌUŒ‚‚Í‚©‚í‚µ‚½B
ECHO [5;28H[31mk
PAUSE
ECHO [23;1H[KƒRƒ{ƒ‹ƒh‚ÉŽa‚è‚Â‚¯‚½B 2‚Ìƒ_ƒ[ƒWB
ECHO [24;1H[KƒRƒ{ƒ‹ƒh‚ÌUŒ‚B 5‚Ìƒ_ƒ[ƒW‚ðŽó‚¯‚½B
ECHO [4;44H[37m[K‚g‚o@ [32m13[37m/24
ECHO [5;28H[31mk
PAUSE
ECHO [5;28H[37m.
ECHO [23;1H[KƒRƒ{ƒ‹ƒh‚ð“|‚µ‚½I
ECHO [24;1H[KŒoŒ±’l‚ð 12 “¾‚½B
ECHO [3;44H[37m[KƒŒƒxƒ‹ [33m 1[37m  ŒoŒ±   12
ECHO [15;44H[36mŒ©‚¦‚é‚à‚Ì
ECHO [16;44H[36m![37m ‰ñ•œ‚Ì–ò
ECHO [17;44H[33m$[37m ‹à‰Ý
ECHO [18;44H
ECHO [19;44H
PAUSE
ECHO [23;1H[KƒŒƒxƒ‹‚ªã‚ª‚Á‚½I
ECHO [24;1H[K‘Ì—Í‚ª 4 ‘‚¦‚½B —Í‚ª 1 ‘‚¦‚½B
ECHO [3;44H[37m[KƒŒƒxƒ‹ [33m 2[37m  ŒoŒ±   12
ECHO [4;44H[37m[K‚g‚o@ [32m17[37m/28
ECHO [5;44H[37m[K—Í@@ 13  Žç‚è  4
PAUSE
PAUSE
ECHO [5;27H[37m.
ECHO [4;28H[7;37m@
ECHO [22;31H[33mTIME: 25
PAUSE
ECHO [4;28H[37m.
ECHO [4;29H[7;37m@
ECHO [4;29H[37m.
ECHO [4;30H[7;37m@
ECHO [4;30H[37m.
ECHO [4;31H[7;37m@
PAUSE
ECHO [4;31H[37m.
ECHO [4;32H[7;37m@
ECHO [4;32H[37m.
ECHO [4;33H[7;37m@
ECHO [4;33H[37m.
ECHO [4;34H[7;37m@
ECHO [22;31H[33mTIME: 31
PAUSE
ECHO [4;34H[37m.
ECHO [4;35H[7;37m@
PAUSE
ECHO [9;44H[36mŽ‚¿•¨
ECHO [10;44H[37m[Ka) ’ZŒ•i‘•”õ’†j
ECHO [11;44H[37m[Kb) Šv‚ÌŠZi‘•”õ’†j
ECHO [12;44H[37m[Kc) ‰ñ•œ‚Ì–ò
ECHO [13;44H[K
ECHO [23;1H[K‰ñ•œ‚Ì–ò‚ðE‚Á‚½B
PAUSE
ECHO [4;35H[37m.
ECHO [5;35H[7;37m@
ECHO [5;35H[37m.
ECHO [6;35H[7;37m@
PAUSE
ECHO [6;35H[37m.
ECHO [7;35H[7;37m@
ECHO [22;31H[33mTIME: 35
PAUSE
ECHO [7;35H[37m.
ECHO [7;34H[7;37m@
ECHO [7;34H[37m.
ECHO [7;33H[7;37m@
PAUSE
ECHO [6;44H[37m[K‹à‰Ý@ [33m  43
ECHO [23;1H[K‹à‰Ý‚ð 35–‡E‚Á‚½B
PAUSE
ECHO [15;44H[36mŒ©‚¦‚é‚à‚Ì
ECHO [16;44H
ECHO [17;44H
ECHO [18;44H
ECHO [19;44H
ECHO [7;33H[37m.
ECHO [7;32H[7;37m@
ECHO [7;32H[37m.
ECHO [7;31H[7;37m@
PAUSE
ECHO [7;31H[37m.
ECHO [8;31H[7;37m@
ECHO [8;31H[33m+
ECHO [9;31H[7;37m@
ECHO [23;1H[K“ì‚Ì’Ê˜H‚Éo‚½B
ECHO [22;31H[33mTIME: 41
PAUSE
ECHO [9;31H[37m#
ECHO [10;31H[7;37m@
ECHO [10;31H[37m#
ECHO [11;31H[7;37m@
PAUSE
ECHO [11;31H[37m#
ECHO [12;31H[7;37m@
PAUSE
ECHO [12;31H[37m#
ECHO [13;31H[7;37m@
ECHO [34m[13;25H+-----+-----+
ECHO [34m[14;25H|[14;37H|
ECHO [14;26H[37m...........
ECHO [34m[15;25H|[15;37H|
ECHO [15;26H[37m...........
ECHO [34m[16;25H|[16;37H|
ECHO [16;26H[37m...........
ECHO [34m[17;25H|[17;37H|
ECHO [17;26H[37m...........
ECHO [34m[18;25H|[18;37H|
ECHO [18;26H[37m...........
ECHO [34m[19;25H+-----------+
ECHO [13;31H[7;37m@
ECHO [15;33H[35mb
ECHO [16;25H[33m+
ECHO [17;33H[32m>
ECHO [13;31H[33m+
ECHO [14;31H[7;37m@
ECHO [23;1H[KL‚¢•”‰®‚Éo‚½B
ECHO [22;31H[33mTIME: 46
PAUSE
ECHO [15;44H[36mŒ©‚¦‚é‚à‚Ì
ECHO [16;44H[35mb[37m ‘å‚±‚¤‚à‚è
ECHO [17;44H
ECHO [18;44H
ECHO [19;44H
PAUSE
ECHO [23;1H[K‘å‚±‚¤‚à‚è‚ª”ò‚ñ‚Å‚«‚½I
ECHO [15;33H[37m.
ECHO [15;32H[35mb
PAUSE
ECHO [23;1H[K‘å‚±‚¤‚à‚è‚ÉŽa‚è‚Â‚¯‚½B 2‚Ìƒ_ƒ[ƒWB
ECHO [24;1H[K‘å‚±‚¤‚à‚è‚ÌUŒ‚B 3‚Ìƒ_ƒ[ƒW‚ðŽó‚¯‚½B
ECHO [4;44H[37m[K‚g‚o@ [32m14[37m/28
ECHO [15;32H[35mb
PAUSE
ECHO [23;1H[K‘å‚±‚¤‚à‚è‚ÉŽa‚è‚Â‚¯‚½B 5‚Ìƒ_ƒ[ƒWB
ECHO [24;1H[K‘å‚±‚¤‚à‚è‚ÌUŒ‚B 6‚Ìƒ_ƒ[ƒW‚ðŽó‚¯‚½B
ECHO [4;44H[37m[K‚g‚o@ [35m 8[37m/28
ECHO [15;32H[35mb
PAUSE
ECHO [23;1H[K‰ñ•œ‚Ì–ò‚ðˆù‚ñ‚¾B ‘Ì—Í‚ª‰ñ•œ‚µ‚½B
ECHO [4;44H[37m[K‚g‚o@ [36m20[37m/28
ECHO [9;44H[36mŽ‚¿•¨
ECHO [10;44H[37m[Ka) ’ZŒ•i‘•”õ’†j
ECHO [11;44H[37m[Kb) Šv‚ÌŠZi‘•”õ’†j
ECHO [12;44H[K
ECHO [13;44H[K
PAUSE
ECHO [23;1H[K‘å‚±‚¤‚à‚è‚ÉŽa‚è‚Â‚¯‚½B 4‚Ìƒ_ƒ[ƒWB
ECHO [24;1H[K‘å‚±‚¤‚à‚è‚ÌUŒ‚‚Í‚©‚í‚µ‚½B
ECHO [15;32H[35mb
ECHO [22;31HTIME: 50
PAUSE
ECHO [15;32H[37m.
ECHO [23;1H[K‘å‚±‚¤‚à‚è‚ð“|‚µ‚½I
ECHO [24;1H[KŒoŒ±’l‚ð 20 “¾‚½B
ECHO [3;44H[37m[KƒŒƒxƒ‹ [33m 2[37m  ŒoŒ±   32
ECHO [15;44H[36mŒ©‚¦‚é‚à‚Ì
ECHO [16;44H
ECHO [17;44H
ECHO [18;44H
ECHO [19;44H
PAUSE
ECHO [14;31H[37m.
ECHO [15;32H[7;37m@
ECHO [23;1H[KŠK’i‚ªŒ©‚¦‚éB
PAUSE
ECHO [15;32H[37m.
ECHO [16;33H[7;37m@
PAUSE
ECHO [16;33H[37m.
ECHO [17;33H[7;37m@
PAUSE
ECHO [23;1H[KŠK’i‚ð~‚è‚½cc
ECHO [7;44H[37m[K’n‰º2ŠK
ECHO [22;31HTIME: 55
PAUSE
ECHO [23;1H[K‹L˜^‚Í‚±‚±‚ÅI‚í‚Á‚Ä‚¢‚éB
ECHO [24;1H[K‚¨‚Â‚©‚ê‚³‚Ü‚Å‚µ‚½B
PAUSE
ECHO [23;1H
ECHO [>5l
ECHO [0m
