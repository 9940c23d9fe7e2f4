import flash.Lib;
import flash.display.Shape;
import flash.display.Sprite;
import flash.events.Event;
import flash.text.TextField;
import kit.HostBridge;
import kit.Look;
import kit.PushButton;

/**
	Animation "Маятник": a mathematical pendulum swinging under gravity, with
	its period worked out from its length. The pupil may pause it and make
	the thread shorter or longer.
**/
class Pendulum {
	static inline var WIDTH = 800;
	static inline var HEIGHT = 563;
	static inline var PIVOT_X = 400;
	static inline var PIVOT_Y = 96;
	static inline var PIXELS_PER_METRE = 170;
	static inline var G = 9.81;
	static inline var AMPLITUDE = 0.45; // radians, about 26°

	static var length = 1.5; // metres
	static var phase = 0.0; // seconds of swing shown so far
	static var running = true;
	static var lastTick = 0;

	static var arc:Shape;
	static var rig:Shape;
	static var readout:TextField;
	static var periodText:TextField;
	static var pauseButton:PushButton;

	static function main() {
		var root = Lib.current;
		new HostBridge(root);

		Look.page(root.graphics, WIDTH, HEIGHT);
		var title = Look.label("Колебания математического маятника", 22, 0xFFFFFF, true);
		title.x = 24;
		title.y = 13;
		root.addChild(title);

		// The ceiling the thread hangs from.
		var ceiling = new Shape();
		ceiling.graphics.beginFill(0x8A99A8);
		ceiling.graphics.drawRect(PIVOT_X - 90, PIVOT_Y - 12, 180, 12);
		ceiling.graphics.endFill();
		ceiling.graphics.lineStyle(1, 0x6B7A89);
		var x = PIVOT_X - 90;
		while (x < PIVOT_X + 90) {
			ceiling.graphics.moveTo(x, PIVOT_Y - 12);
			ceiling.graphics.lineTo(x + 10, PIVOT_Y - 24);
			x += 12;
		}
		root.addChild(ceiling);

		arc = new Shape();
		root.addChild(arc);
		rig = new Shape();
		root.addChild(rig);

		readout = Look.label("", 15, Look.INK);
		readout.x = 24;
		readout.y = 74;
		root.addChild(readout);
		periodText = Look.paragraph("", 250, 15, Look.INK);
		periodText.x = WIDTH - 274;
		periodText.y = 74;
		root.addChild(periodText);

		var bar = new Shape();
		bar.graphics.beginFill(0xFFFFFF, 0.85);
		bar.graphics.drawRoundRect(24, HEIGHT - 70, WIDTH - 48, 52, 14, 14);
		bar.graphics.endFill();
		root.addChild(bar);

		pauseButton = new PushButton("Пауза", 130, 34, togglePause);
		pauseButton.x = 40;
		pauseButton.y = HEIGHT - 61;
		root.addChild(pauseButton);
		var shorter = new PushButton("Короче", 130, 34, function() setLength(length - 0.25));
		shorter.x = 190;
		shorter.y = HEIGHT - 61;
		root.addChild(shorter);
		var longer = new PushButton("Длиннее", 130, 34, function() setLength(length + 0.25));
		longer.x = 340;
		longer.y = HEIGHT - 61;
		root.addChild(longer);
		var hint = Look.paragraph("Период зависит только от длины нити, а не от массы груза.", 280, 13, Look.MUTED);
		hint.x = 490;
		hint.y = HEIGHT - 62;
		root.addChild(hint);

		setLength(length);
		lastTick = Lib.getTimer();
		root.addEventListener(Event.ENTER_FRAME, tick);
	}

	static function period():Float {
		return 2 * Math.PI * Math.sqrt(length / G);
	}

	static function setLength(metres:Float):Void {
		length = Math.max(0.5, Math.min(2.0, metres));
		phase = 0;
		drawArc();
		periodText.text = "Длина нити l = " + fixed(length, 2) + " м\nПериод T = 2π√(l/g) = " + fixed(period(), 2) + " с";
		draw();
	}

	static function togglePause():Void {
		running = !running;
		pauseButton.setText(running ? "Пауза" : "Пуск");
	}

	static function tick(_):Void {
		var now = Lib.getTimer();
		if (running)
			phase += (now - lastTick) / 1000;
		lastTick = now;
		draw();
	}

	static function angle():Float {
		return AMPLITUDE * Math.cos(2 * Math.PI * phase / period());
	}

	static function drawArc():Void {
		var r = length * PIXELS_PER_METRE;
		var g = arc.graphics;
		g.clear();
		g.lineStyle(1, Look.LINE);
		g.moveTo(PIVOT_X, PIVOT_Y);
		g.lineTo(PIVOT_X, PIVOT_Y + r + 30);
		g.lineStyle(2, 0xA9BCD0);
		var steps = 40;
		for (i in 0...steps + 1) {
			var a = -AMPLITUDE + 2 * AMPLITUDE * i / steps;
			var px = PIVOT_X + r * Math.sin(a);
			var py = PIVOT_Y + r * Math.cos(a);
			if (i == 0)
				g.moveTo(px, py);
			else
				g.lineTo(px, py);
		}
	}

	static function draw():Void {
		var a = angle();
		var r = length * PIXELS_PER_METRE;
		var bx = PIVOT_X + r * Math.sin(a);
		var by = PIVOT_Y + r * Math.cos(a);
		var g = rig.graphics;
		g.clear();
		g.lineStyle(2, 0x44505C);
		g.moveTo(PIVOT_X, PIVOT_Y);
		g.lineTo(bx, by);
		g.lineStyle();
		g.beginFill(0x44505C);
		g.drawCircle(PIVOT_X, PIVOT_Y, 5);
		g.endFill();
		// The bob, lit from the upper left.
		g.beginFill(0x000000, 0.12);
		g.drawCircle(bx + 3, by + 4, 22);
		g.endFill();
		g.beginFill(Look.WARM);
		g.drawCircle(bx, by, 22);
		g.endFill();
		g.beginFill(0xFFFFFF, 0.35);
		g.drawCircle(bx - 7, by - 7, 7);
		g.endFill();
		readout.text = "t = " + fixed(phase, 1) + " с\nугол отклонения " + Math.round(a * 180 / Math.PI) + "°";
	}

	static function fixed(value:Float, digits:Int):String {
		var scale = Math.pow(10, digits);
		var s = Std.string(Math.round(value * scale) / scale);
		var dot = s.indexOf(".");
		if (dot < 0) {
			s += ".";
			dot = s.length - 1;
		}
		while (s.length - dot - 1 < digits)
			s += "0";
		return StringTools.replace(s, ".", ",");
	}
}
