import flash.Lib;
import flash.display.Graphics;
import flash.display.Shape;
import flash.text.TextFormatAlign;
import kit.HostBridge;
import kit.Look;
import kit.PushButton;

/**
	Vocabulary figure "Теплопроводность", drawn as a file folder. The viewer
	cuts its window to the folder's outline (a tab of about 210 × 13 pixels
	at the upper left, the upper right edge a few pixels narrower, rounded
	lower corners), so everything lies well inside it. The viewer has no
	frame: it moves the window when the folder is dragged, and the folder's
	own buttons close, print and save it.
**/
class Conduction {
	static inline var WIDTH = 800;
	static inline var HEIGHT = 563;
	static inline var TAB_HEIGHT = 13;
	static inline var BACK = 0xC9A15A;
	static inline var FRONT = 0xF1D9A0;
	static inline var EDGE = 0x9C7A3C;
	static inline var BROWN = 0x5A4220;

	static function main() {
		var root = Lib.current;
		var host = new HostBridge(root);

		drawFolder(root.graphics);

		var kind = Look.label("СЛОВАРЬ", 13, BROWN, true);
		kind.x = 36;
		kind.y = 26;
		root.addChild(kind);

		// The sheet in the folder.
		var sheet = new Shape();
		sheet.graphics.beginFill(0x000000, 0.10);
		sheet.graphics.drawRect(52, 66, 700, 398);
		sheet.graphics.endFill();
		sheet.graphics.beginFill(0xFFFEF8);
		sheet.graphics.drawRect(48, 62, 700, 398);
		sheet.graphics.endFill();
		sheet.graphics.lineStyle(1, 0xE7DCC4);
		var y = 150.0;
		while (y < 450) {
			sheet.graphics.moveTo(64, y);
			sheet.graphics.lineTo(732, y);
			y += 26;
		}
		sheet.graphics.lineStyle(2, 0xE8A0A0);
		sheet.graphics.moveTo(100, 62);
		sheet.graphics.lineTo(100, 460);
		root.addChild(sheet);

		var term = Look.label("Теплопроводность", 30, Look.HEADER, true);
		term.x = 116;
		term.y = 82;
		root.addChild(term);

		var meaning = Look.paragraph("— перенос энергии от более нагретых частей тела к менее нагретым "
			+ "(или от тела к телу при их соприкосновении) в результате теплового движения "
			+ "и взаимодействия частиц. Само вещество при этом не перемещается.", 610, 17, Look.INK);
		meaning.x = 116;
		meaning.y = 136;
		root.addChild(meaning);

		var example = Look.paragraph("Пример. Металлическая ложка в горячем чае быстро нагревается целиком: "
			+ "металлы — хорошие проводники тепла. Дерево, шерсть и воздух проводят тепло плохо, "
			+ "поэтому ручки кастрюль делают из дерева или пластмассы.", 610, 15, Look.MUTED);
		example.x = 116;
		example.y = 272;
		root.addChild(example);

		var seeAlso = Look.label("См. также: конвекция, излучение.", 15, Look.ACCENT, true);
		seeAlso.x = 116;
		seeAlso.y = 400;
		root.addChild(seeAlso);

		var close = new PushButton("×", 34, 30, function() host.send("app_exit"), EDGE, BROWN, 0xFFFFFF, 20);
		close.x = 714;
		close.y = 22;
		root.addChild(close);

		var buttons = [
			new PushButton("Печать", 160, 34, function() host.send("print"), EDGE, BROWN),
			new PushButton("В личную папку", 160, 34, function() host.send("save_file"), EDGE, BROWN),
			new PushButton("Сохранить как…", 160, 34, function() host.send("save_other"), EDGE, BROWN),
			new PushButton("Закрыть", 160, 34, function() host.send("app_exit"), EDGE, BROWN),
		];
		for (i in 0...buttons.length) {
			buttons[i].x = 48 + i * 180;
			buttons[i].y = 486;
			root.addChild(buttons[i]);
		}

		var hint = Look.paragraph("Папку можно перетащить мышью.", 240, 12, BROWN, TextFormatAlign.RIGHT);
		hint.x = 508;
		hint.y = 530;
		root.addChild(hint);
	}

	/**
		The back of the folder with its tab, then the front cover a little
		lower. Both follow the window's outline a pixel or two inside it: the
		right edge steps out below the narrower upper part, the lower corners
		are rounded.
	**/
	static function drawFolder(g:Graphics):Void {
		g.lineStyle(1, EDGE);
		g.beginFill(BACK);
		g.moveTo(1, 1);
		g.lineTo(190, 1);
		g.curveTo(196, 1, 198, TAB_HEIGHT + 1);
		g.lineTo(788, TAB_HEIGHT + 1);
		g.curveTo(792, TAB_HEIGHT + 1, 792, TAB_HEIGHT + 5);
		lowerOutline(g);
		g.lineTo(1, 1);
		g.endFill();

		g.beginFill(FRONT);
		g.moveTo(1, 46);
		g.lineTo(792, 40);
		lowerOutline(g);
		g.lineTo(1, 46);
		g.endFill();
	}

	/** From the upper right edge down, round the bottom, up to (1, HEIGHT - 28). */
	static function lowerOutline(g:Graphics):Void {
		g.lineTo(792, 50);
		g.lineTo(799, 56);
		g.lineTo(799, HEIGHT - 28);
		g.curveTo(799, HEIGHT - 2, 773, HEIGHT - 2);
		g.lineTo(27, HEIGHT - 2);
		g.curveTo(1, HEIGHT - 2, 1, HEIGHT - 28);
	}
}
