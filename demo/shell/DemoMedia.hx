/**
	The media list of the demo course: one object for each kind of viewer the
	host has. The files lie in the installation's data/<type>/ folders under
	their disguised names (.dfg a Flash movie, .vcx a JPEG picture, .rte an
	AVI video, .gms a 3D model).
**/
class DemoMedia {
	public static function items():Array<MediaItem> {
		return [
			new MediaItem("pendulum.dfg", "animation", "Маятник", "Колебания маятника"),
			new MediaItem("storm.vcx", "photo", "Гроза", "Гроза над рекой"),
			new MediaItem("circuit.vcx", "picture", "Схема", "Схема электрической цепи"),
			new MediaItem("fall.rte", "video", "Падение", "Падение тел"),
			new MediaItem("engine.gms", "interact", "Двигатель", "Модель двигателя внутреннего сгорания"),
			new MediaItem("terms.dfg", "vocab", "Термины", "Словарь терминов"),
		];
	}
}
