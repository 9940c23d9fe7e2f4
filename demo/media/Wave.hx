import flash.Lib;
import flash.display.Shape;
import flash.events.Event;
import flash.text.TextField;
import kit.HostBridge;
import kit.Look;

/**
	"Волна": a transverse wave running along a row of particles, shown as a
	video. The viewer sizes its window from the movie's Stage_width and
	Stage_height, which are the stage size this movie was built with.
**/
class Wave {
	static inline var PARTICLES = 41;
	static inline var LEFT = 40;
	static inline var SPACING = 14;
	static inline var AXIS_Y = 250;
	static inline var AMPLITUDE = 60;
	static inline var WAVELENGTH = 280.0; // pixels
	static inline var PERIOD = 2.0; // seconds
	static inline var MARKED = 12; // the particle drawn in red

	static var scene:Shape;
	static var lambda:TextField;

	static function main() {
		var root = Lib.current;
		var width = Std.int(root.loaderInfo.width);
		var height = Std.int(root.loaderInfo.height);
		var size = new Map<String, String>();
		size.set("Stage_width", Std.string(width));
		size.set("Stage_height", Std.string(height));
		new HostBridge(root, size);

		Look.page(root.graphics, width, height);
		var title = Look.label("Поперечная волна", 22, 0xFFFFFF, true);
		title.x = 20;
		title.y = 13;
		root.addChild(title);

		scene = new Shape();
		root.addChild(scene);
		lambda = Look.label("λ", 18, Look.ACCENT, true);
		root.addChild(lambda);

		var text = Look.paragraph("Волна бежит вправо, а каждая частица шнура лишь колеблется вверх и вниз, "
			+ "поперёк направления распространения. Красная частица не уходит со своего места. "
			+ "Расстояние λ между соседними гребнями — длина волны.", width - 40, 15, Look.INK);
		text.x = 20;
		text.y = height - 118;
		root.addChild(text);

		root.addEventListener(Event.ENTER_FRAME, function(_) draw(Lib.getTimer() / 1000));
		draw(0);
	}

	static function displacement(x:Float, t:Float):Float {
		return AMPLITUDE * Math.sin(2 * Math.PI * (t / PERIOD - (x - LEFT) / WAVELENGTH));
	}

	static function draw(t:Float):Void {
		var g = scene.graphics;
		g.clear();
		var right = LEFT + SPACING * (PARTICLES - 1);

		// The rest line and the wavelength between two neighbouring crests.
		g.lineStyle(1, 0xA9BCD0);
		g.moveTo(LEFT - 10, AXIS_Y);
		g.lineTo(right + 10, AXIS_Y);
		// A crest is where the phase is a quarter period ahead.
		var crest = LEFT + ((t / PERIOD) * WAVELENGTH + 3 * WAVELENGTH / 4) % WAVELENGTH;
		var markY = AXIS_Y - AMPLITUDE - 26;
		g.lineStyle(1, Look.ACCENT);
		g.moveTo(crest, markY);
		g.lineTo(crest + WAVELENGTH, markY);
		g.moveTo(crest, markY - 6);
		g.lineTo(crest, markY + 6);
		g.moveTo(crest + WAVELENGTH, markY - 6);
		g.lineTo(crest + WAVELENGTH, markY + 6);
		lambda.x = crest + WAVELENGTH / 2 - lambda.width / 2;
		lambda.y = markY - lambda.height - 2;

		// The cord through the particles.
		g.lineStyle(2, 0x7D8EA0);
		for (i in 0...PARTICLES) {
			var x = LEFT + SPACING * i;
			var y = AXIS_Y - displacement(x, t);
			if (i == 0)
				g.moveTo(x, y);
			else
				g.lineTo(x, y);
		}
		g.lineStyle();
		for (i in 0...PARTICLES) {
			var x = LEFT + SPACING * i;
			var y = AXIS_Y - displacement(x, t);
			g.beginFill(i == MARKED ? Look.WARM : Look.ACCENT);
			g.drawCircle(x, y, i == MARKED ? 7 : 5);
			g.endFill();
		}
		// The marked particle's path: straight up and down.
		var mx = LEFT + SPACING * MARKED;
		g.lineStyle(1, Look.WARM, 0.5);
		g.moveTo(mx, AXIS_Y - AMPLITUDE);
		g.lineTo(mx, AXIS_Y + AMPLITUDE);
	}
}
